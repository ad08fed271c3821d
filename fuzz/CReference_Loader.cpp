// SPDX-License-Identifier: MIT
#include "fuzz/CReference_Loader.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tarv::Fuzzing {

namespace {

// Reads a grammar, or checks its tags, by plain searches over the bytes. LoadGrammar checks the
// version, LoadTokenList then makes one tree per listed item, and LoadExpansionList last finds
// each tree's section by its name and has ParseExpansion dump the items there. A step that fails
// throws its own type, which LoadGrammar turns into a log line while keeping the trees filled so
// far. ValidationLog stands apart from loading and shares just the search helpers. Offsets are
// signed, and kNone marks a search without a match.
constexpr std::int64_t kNone = -1;

// These carry no data: the type thrown selects the log line in LoadGrammar.
class CVersionError {};
class CTokenListError {};
class CExpansionListError {};

// The grammar as the format describes it: every listing of a token its own tree with its
// own copy of the expansions.
struct CTree {
  std::string name;
  // Dumped, each after a "|"; shared with the earlier trees of the same name.
  std::shared_ptr<std::string> expansions = std::make_shared<std::string>();
  // Set when the section has been read to its end; a tree whose section failed stays false but
  // keeps the expansions parsed before the failure.
  bool loaded = false;
};
using CTrees = std::vector<CTree>;

// Signed, so that an offset such as `end - 1` can fall to -1 without wrapping.
std::int64_t Size(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

// Start of the first occurrence of `tag` at or after `start`, trying every offset.
std::int64_t Find(std::string_view file, std::string_view tag, std::int64_t start) {
  // Plain pointers: library comparisons would call memcmp, which the fuzzer traces.
  const char* bytes = file.data();
  const char* wanted = tag.data();
  for (std::int64_t p = start; p + Size(tag) <= Size(file); ++p) {
    std::int64_t k = 0;
    while (k < Size(tag) && bytes[p + k] == wanted[k]) ++k;
    if (k == Size(tag)) return p;
  }
  return kNone;
}

int CountTag(std::string_view file, std::string_view tag) {
  int count = 0;
  // Counting ends at two, since the log tells apart just none, one and several.
  for (std::int64_t p = Find(file, tag, 0); p != kNone && count < 2; p = Find(file, tag, p + 1)) {
    ++count;
  }
  return count;
}

// The bytes from `first` through `last`, empty when last < first.
std::string Between(std::string_view file, std::int64_t first, std::int64_t last) {
  // For "<body></body>" `first` is 6 and `last` is 5, so adjacent tags give an empty text.
  if (last < first) return {};
  return std::string(
      file.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
}

// The element's text, or false when one of its tags is missing.
bool Delimited(std::string_view file, std::string_view open, std::string_view close,
               std::string& text) {
  const std::int64_t a = Find(file, open, 0);
  const std::int64_t b = Find(file, close, 0);
  // Both searches start at offset 0, so a closing tag ahead of its opening tag still counts as
  // present and gives an empty text.
  if (a == kNone || b == kNone) return false;
  text = Between(file, a + Size(open), b - 1);
  return true;
}

void LogTagCount(std::string& log, std::string_view prefix, std::string_view file,
                 std::string_view tag, bool& once) {
  const int count = CountTag(file, tag);
  const char* what = count == 0 ? " not found" : count == 1 ? " Tag Found" : " Multiple Tags Found";
  log += std::string(prefix) + std::string(tag) + what + "\r\n";
  once = count == 1;
}

// Cuts the text before each token and after its ">": "big <noun>" gives bytes 0 to 3 as a literal
// and 4 to 9 as a token. A throw leaves this expansion out and keeps the earlier ones; an empty
// text adds a bare "|".
void ParseExpansion(CTree& tree, std::string_view text) {
  std::string node;
  std::int64_t pos = 0;
  while (pos < Size(text)) {
    const std::int64_t lt = Find(text, "<", pos);
    std::int64_t end = 0;
    if (lt == kNone) {
      // A ">" is refused when no "<" follows it: "a>b<c>" keeps "a>b" as a literal, while
      // "<named<x><noun>>" fails at its last byte.
      if (Find(text, ">", pos) != kNone) throw CExpansionListError();
      end = Size(text);
    } else if (lt > pos) {
      end = lt;
    } else {
      const std::int64_t gt = Find(text, ">", pos);
      if (gt == kNone) throw CExpansionListError();
      end = gt + 1;
    }
    const std::string piece = Between(text, pos, end - 1);
    // `end` is past `pos` in each branch, so the piece has a first byte, and a literal can't begin
    // with "<".
    node += (piece[0] == '<' ? "[tok:" : "[lit:") + piece + "]";
    pos = end;
  }
  *tree.expansions += "|" + node;
}

void LoadTokenList(std::string_view file, CTrees& grammar) {
  const std::int64_t open = Find(file, "<tokenlist>", 0);
  const std::int64_t close = Find(file, "</tokenlist>", 0);
  if (open == kNone || close == kNone) throw CTokenListError();
  // The last byte of the list, inclusive. If the closing tag comes first, the loop doesn't start
  // and the grammar has no trees.
  const std::int64_t listEnd = close - 1;
  std::int64_t position = open + Size("<tokenlist>");
  std::int64_t search = position;
  while (position < listEnd) {
    const std::int64_t item = Find(file, "<item>", search);
    // After an accepted item `position` is still below `listEnd`, so the loop looks for one more.
    // The list therefore ends well only if another item follows somewhere, as a rule in the
    // expansion list.
    if (item == kNone) throw CTokenListError();
    const std::int64_t itemStart = item + Size("<item>");
    const std::int64_t itemClose = Find(file, "</item>", itemStart);
    if (itemClose == kNone) throw CTokenListError();
    search = itemClose - 1;
    // An item that closes beyond the list ends it without an error.
    if (itemClose + Size("</item>") > listEnd + 1) return;
    CTree tree;
    tree.name = Between(file, itemStart, search);
    position = itemStart + Size(tree.name);
    grammar.push_back(tree);
  }
}

struct CItem_Span {
  std::int64_t begin;  // the "<" of "<item>"
  std::int64_t end;    // just past "</item>"
};

// The spans are ascending and disjoint, because each search resumes past the last closing tag;
// FindHeading relies on that.
std::vector<CItem_Span> ItemsFrom(std::string_view file, std::int64_t from) {
  std::vector<CItem_Span> items;
  while (true) {
    const std::int64_t open = Find(file, "<item>", from);
    if (open == kNone) return items;
    const std::int64_t close = Find(file, "</item>", open + Size("<item>"));
    if (close == kNone) return items;
    from = close + Size("</item>");
    items.push_back({open, from});
  }
}

// The first occurrence of a section's name at or after `from` that lies in no item.
std::int64_t FindHeading(std::string_view file, std::string_view name, std::int64_t from,
                         const std::vector<CItem_Span>& items) {
  while (true) {
    const std::int64_t at = Find(file, name, from);
    if (at == kNone) return kNone;
    bool inItem = false;
    for (const CItem_Span& item : items) {
      if (item.begin <= at && at < item.end) {
        // In "<adj><item><noun></item></adj><noun>" the first "<noun>", at 11, lies in the item
        // from 5 to 24, so the search resumes at 24 and finds the heading at 30.
        from = item.end;
        inItem = true;
      }
    }
    if (!inItem) return at;
  }
}

// Parses the items that start before `sectionEnd`. Running out of items ends the section quietly,
// unlike in LoadTokenList, and a closing name ahead of the heading leaves the tree without
// expansions.
void LoadSection(std::string_view file, CTree& tree, std::int64_t sectionStart,
                 std::int64_t sectionEnd) {
  std::int64_t position = sectionStart;
  std::int64_t search = sectionStart;
  while (position < sectionEnd) {
    const std::int64_t item = Find(file, "<item>", search);
    if (item == kNone) return;
    const std::int64_t itemStart = item + Size("<item>");
    const std::int64_t itemClose = Find(file, "</item>", itemStart);
    if (itemClose == kNone) return;
    search = itemClose - 1;
    if (itemStart >= sectionEnd) return;
    const std::string text = Between(file, itemStart, search);
    position = itemStart + Size(text);
    ParseExpansion(tree, text);
  }
}

void LoadExpansionList(std::string_view file, CTrees& grammar) {
  const std::int64_t open = Find(file, "<expansionlist>", 0);
  if (open == kNone || Find(file, "</expansionlist>", 0) == kNone) throw CExpansionListError();
  const std::int64_t listStart = open + Size("<expansionlist>");
  const std::vector<CItem_Span> items = ItemsFrom(file, listStart);
  for (CTree& tree : grammar) {
    // An empty name would match at once at the list's start, and `substr(1)` below would throw
    // out_of_range.
    if (tree.name.empty()) throw CExpansionListError();
    // A name listed before reads the same section again: the earlier tree's expansions.
    bool listedBefore = false;
    for (const CTree& earlier : grammar) {
      if (&earlier == &tree) break;
      if (earlier.name == tree.name && earlier.loaded) {
        // Shares the pointer instead of copying, by which LoadGrammar recognises the set and
        // stores it once.
        tree.expansions = earlier.expansions;
        listedBefore = true;
        break;
      }
    }
    if (listedBefore) {
      tree.loaded = true;
      continue;
    }
    // "<noun>" gives "</noun>"; a name without brackets such as "noun" gives "n/oun".
    const std::string closing = tree.name.substr(0, 1) + "/" + tree.name.substr(1);
    const std::int64_t heading = FindHeading(file, tree.name, listStart, items);
    const std::int64_t closingAt = FindHeading(file, closing, listStart, items);
    if (heading == kNone || closingAt == kNone) throw CExpansionListError();
    LoadSection(file, tree, heading + Size(tree.name), closingAt - 1);
    tree.loaded = true;
  }
}

}  // namespace

std::string CReference_Loader::ValidationLog(std::string_view file, std::string_view prefix,
                                             std::span<const CTagPair> pairs) {
  std::string log;
  for (const auto& [open, close] : pairs) {
    bool openOnce = false;
    bool closeOnce = false;
    LogTagCount(log, prefix, file, open, openOnce);
    LogTagCount(log, prefix, file, close, closeOnce);
    const std::int64_t textStart = Find(file, open, 0) + Size(open);
    const std::int64_t textEnd = Find(file, close, 0) - 1;
    // The offsets mean something only when both tags exist, hence the two flags. An empty element
    // counts too: "<head></head>" at offset 0 gives 6 > 5.
    if (openOnce && closeOnce && textStart > textEnd) {
      log += std::string(prefix) + std::string(open) + " and " + std::string(close) +
             " out of Order\r\n";
    }
  }
  std::string body;
  if (!Delimited(file, "<body>", "</body>", body)) {
    log += std::string(prefix) + "Count Tags in body Failed. Possible missing body tags.\r\n";
    return log;
  }
  std::int64_t balance = 0;
  // Only the sum matters, so "><" is balanced.
  for (const char c : body) balance += c == '<' ? 1 : c == '>' ? -1 : 0;
  if (balance != 0) {
    log += std::string(prefix) + "Uneven Number of delimiters (< or >) in Body Data\r\n";
  }
  return log;
}

CReference_Loader::CGrammar_Result CReference_Loader::LoadGrammar(std::string_view file) {
  CGrammar_Result result;
  CTrees trees;
  try {
    std::string version;
    if (!Delimited(file, "<tarv_version>", "</tarv_version>", version) || version != "1") {
      throw CVersionError();
    }
    LoadTokenList(file, trees);
    LoadExpansionList(file, trees);
  } catch (const CVersionError&) {
    result.logLine = "*Load Grammar*->Incorrect Grammar Version\r\n";
  } catch (const CTokenListError&) {
    result.logLine = "*Load Grammar*->Token List Error\r\n";
  } catch (const CExpansionListError&) {
    result.logLine = "*Load Grammar*->Expansion List Error\r\n";
  }
  std::map<const std::string*, std::size_t> indexes;
  for (const CTree& tree : trees) {
    result.names.push_back(tree.name);
    // size() is read before push_back, so a new set gets the index of the slot it is about to
    // fill, and a shared one keeps its first index.
    const auto [at, added] = indexes.emplace(tree.expansions.get(), result.expansions.size());
    if (added) result.expansions.push_back(*tree.expansions);
    result.expansionsOf.push_back(at->second);
  }
  return result;
}

}  // namespace Tarv::Fuzzing
