// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>

#include "tagfile/CTagFile_Manager.h"
#include "tarv/analysis.h"

namespace Tarv {

namespace {

// Held without a slash, since IsOutlineTag strips one before it searches.
constexpr std::array<std::string_view, 9> kOutlineTags = {
    "item",         "head",      "body",          "template",    "grammar",
    "grammar_file", "tokenlist", "expansionlist", "tarv_version"};
// The order matters: candidates are tried from the front, so under a small limit the later tags
// are the ones dropped.
constexpr std::array<std::string_view, 7> kGrammarTags = {
    "item", "/item", "grammar", "head", "tarv_version", "tokenlist", "expansionlist"};
constexpr std::array<std::string_view, 6> kTemplateTags = {"template",     "head", "tarv_version",
                                                           "grammar_file", "body", "/head"};
// A name being typed is short; the search for its "<" stops here.
constexpr std::uint32_t kLongestTypedName = 256;
constexpr std::size_t kDetailItems = 3;
constexpr std::size_t kDetailBytes = 80;

// Where the "<" of the name being typed at `offset` stands, if it is one.
std::optional<std::uint32_t> OpenBracketBefore(std::string_view bytes, std::uint32_t offset) {
  // Clamped at 0 because the subtraction is unsigned: offset 300 stops at 44, offset 100 at 0. The
  // offset must not exceed bytes.size(), as the loop reads bytes[offset - 1] first.
  const std::uint32_t stop = offset > kLongestTypedName ? offset - kLongestTypedName : 0;
  for (std::uint32_t at = offset; at > stop; --at) {
    const char c = bytes[at - 1];
    if (c == '<') return at - 1;
    // A ">" or a line end first means no name is open here: after "<item>ca" the scan meets the
    // ">" and gives up.
    if (c == '>' || c == '\n') return std::nullopt;
  }
  return std::nullopt;
}

// Joins the token's first few items as "cat | dog", a preview shown beside the candidate. The byte
// limit applies to the joined text, and the ellipsis comes on top of it.
std::string Detail(const GrammarOutline& grammar, const GrammarOutline::Token& token) {
  std::string detail;
  for (const std::string& item : grammar.FirstItems(token, kDetailItems)) {
    if (!detail.empty()) detail += " | ";
    detail += item;
  }
  if (detail.size() > kDetailBytes) {
    // Cut before a character, not inside one: a client would show the half as U+FFFD.
    std::size_t at = kDetailBytes;
    // Steps back over UTF-8 continuation bytes, at most three. With a three-byte character at
    // bytes 78 to 80, the cut moves from 80 to 78 and the whole character goes.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(detail[at]) & 0xC0) == 0x80;
         ++back) {
      --at;
    }
    detail.resize(at);
    detail += "…";
  }
  return detail;
}

// The candidates that begin with what is typed, up to a limit.
class CCandidates {
 public:
  CCandidates(std::string_view typed, std::size_t most, std::vector<Completion>& into)
      : prefix(typed), limit(most), out(into) {}
  // Not a pure test: a matching label refused for lack of room sets `cut`. Exactly `limit` matches
  // therefore leave it false, and only one more makes it true. Asking twice about the same label,
  // as AddTokens does through Add, changes nothing further.
  bool Wanted(std::string_view label) {
    if (label.substr(0, prefix.size()) != prefix) return false;
    if (out.size() < limit) return true;
    cut = true;
    return false;
  }
  void Add(Completion completion) {
    if (Wanted(completion.label)) out.push_back(std::move(completion));
  }
  bool Cut() const { return cut; }

 private:
  std::string_view prefix;
  std::size_t limit;
  std::vector<Completion>& out;
  bool cut = false;
};

void AddTokens(const GrammarOutline& grammar, CCandidates& out) {
  for (const GrammarOutline::Token& token : grammar.Tokens()) {
    // Tokens without a listing are not offered. The size test guards the next line, where size() -
    // 2 would wrap on a shorter name; "<noun>" has six bytes and yields "noun".
    if (token.listings.empty() || token.name.size() < 2) continue;
    const std::string bare = token.name.substr(1, token.name.size() - 2);
    // The detail only for what is offered: it copies the token's first items.
    if (out.Wanted(bare)) {
      out.Add({Completion::EKind::kToken, bare, bare + ">", Detail(grammar, token)});
    }
  }
}

// A tag is offered by its name after the "<": "item", "/item".
template <std::size_t N>
void AddTags(const std::array<std::string_view, N>& tags, CCandidates& out) {
  for (std::string_view tag : tags) {
    out.Add({Completion::EKind::kTag, std::string(tag), std::string(tag) + ">", {}});
  }
}

// Whether `offset` lies inside an item: the nearest "<item>" before it is not yet closed.
bool InsideItem(std::string_view bytes, std::uint32_t offset) {
  // Only the text before the offset counts. In "<item>a</item><item>b" the last opening is at 14
  // and the last closing at 7, so the end is inside; after the first "</item>" alone, 7 against 0
  // means outside.
  const std::string_view before = bytes.substr(0, offset);
  const std::size_t open = before.rfind("<item>");
  if (open == std::string_view::npos) return false;
  const std::size_t close = before.rfind("</item>");
  return close == std::string_view::npos || close < open;
}

// Whether `offset` lies in the body, between the first "<body>" and the first "</body>".
bool InsideBody(std::string_view bytes, std::uint32_t offset) {
  const std::size_t open = CTagFile_Manager::Find(bytes, "<body>", 0);
  // The 6 is the length of "<body>": the offset must be past the whole tag. This also keeps offset
  // - 1 below from wrapping.
  if (open == std::string_view::npos || open + 6 > offset) return false;
  const std::size_t close = CTagFile_Manager::Find(bytes, "</body>", open);
  // The offset just after the "<" of "</body>" still counts as inside, because there close equals
  // offset - 1. That lets "/body" be offered while the closing tag is being typed.
  return close == std::string_view::npos || close >= offset - 1;
}

}  // namespace

bool IsOutlineTag(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return std::find(kOutlineTags.begin(), kOutlineTags.end(), name) != kOutlineTags.end();
}

std::uint32_t CompletionStart(std::string_view bytes, std::uint32_t offset) {
  const std::optional<std::uint32_t> open = OpenBracketBefore(bytes, offset);
  // With no open bracket the start is the offset itself, so the typed part is empty.
  if (!open) return offset;
  return *open + 1;
}

std::vector<Completion> CompleteInGrammar(std::string_view bytes, std::uint32_t offset,
                                          const GrammarOutline& names, std::size_t limit,
                                          bool& cut) {
  std::vector<Completion> found;
  cut = false;
  // The size test must come first, since OpenBracketBefore indexes bytes up to the offset.
  if (offset > bytes.size() || !OpenBracketBefore(bytes, offset)) return found;
  const std::uint32_t start = CompletionStart(bytes, offset);
  // The prefix is what stands between the "<" and the offset: "no" for "<no". `out` writes into
  // `found` by reference, so `found` must outlive it.
  CCandidates out(bytes.substr(start, offset - start), limit, found);
  if (InsideItem(bytes, offset)) {
    AddTokens(names, out);
  } else {
    // Outside an item a listed token serves as an element of the expansion list, so it is offered
    // as a tag, in both its opening and closing form.
    AddTags(kGrammarTags, out);
    for (const GrammarOutline::Token& token : names.Tokens()) {
      if (token.listings.empty() || token.name.size() < 2) continue;
      const std::string bare = token.name.substr(1, token.name.size() - 2);
      out.Add({Completion::EKind::kTag, bare, bare + ">", {}});
      out.Add({Completion::EKind::kTag, "/" + bare, "/" + bare + ">", {}});
    }
  }
  cut = out.Cut();
  return found;
}

std::vector<Completion> CompleteInTemplate(std::string_view bytes, std::uint32_t offset,
                                           const GrammarOutline* grammar, std::size_t limit,
                                           bool& cut) {
  std::vector<Completion> found;
  cut = false;
  if (offset > bytes.size() || !OpenBracketBefore(bytes, offset)) return found;
  const std::uint32_t start = CompletionStart(bytes, offset);
  CCandidates out(bytes.substr(start, offset - start), limit, found);
  if (!InsideBody(bytes, offset)) {
    AddTags(kTemplateTags, out);
  } else {
    // Keywords come first, so tokens cannot crowd them out under the limit. The inserted text ends
    // in "<", not ">", because the alias follows directly.
    for (std::string_view keyword : {"named", "systematic"}) {
      out.Add({Completion::EKind::kKeyword, std::string(keyword), std::string(keyword) + "<",
               "a compound token: <" + std::string(keyword) + "<alias><token>>"});
    }
    // Without a grammar, the keywords and "/body" are still offered.
    if (grammar != nullptr) AddTokens(*grammar, out);
    out.Add({Completion::EKind::kTag, "/body", "/body>", {}});
  }
  cut = out.Cut();
  return found;
}

// Returns the reason for a refusal, or nullopt when the name may be used. The first rule that
// fails gives the reason, and the test for an empty name has to precede name.front() below.
std::optional<std::string> RenameRefusal(std::string_view newName, const GrammarOutline& grammar,
                                         bool aliasBound) {
  const std::string name(newName);
  if (name.empty()) return "A name cannot be empty.";
  if (name.find_first_of("<>") != std::string::npos) {
    return "Give the name without \"<\" or \">\".";
  }
  if (IsOutlineTag(name)) return "<" + name + "> is a tag of the file's outline.";
  const GrammarOutline::Token* same = grammar.Find("<" + name + ">");
  // A token the outline knows but that has neither listings nor uses does not block the name.
  if (same != nullptr && (!same->listings.empty() || !same->uses.empty())) {
    return "<" + name + "> is already a token of the grammar.";
  }
  // Opening and closing names share one form, so clashes are sought both ways: "/noun" is refused
  // when <noun> exists, and further down "noun" is refused when </noun> exists.
  if (name.front() == '/') {
    // Built by appending: g++ 12 at -O2 warns (-Wrestrict) on a chain of + with substr.
    const std::string opened = name.substr(1);
    if (grammar.Find("<" + opened + ">") != nullptr) {
      std::string reason = "</";
      reason.append(opened).append("> is the closing name of <").append(opened).append(">.");
      return reason;
    }
  }
  if (grammar.Find("</" + name + ">") != nullptr) {
    return "Its closing name would be the token </" + name + ">.";
  }
  if (aliasBound) return "<" + name + "> is an alias bound in a template.";
  return std::nullopt;
}

}  // namespace Tarv
