// SPDX-License-Identifier: MIT
#include "check/CGrammar_Reports.h"

#include <algorithm>
#include <utility>

#include "check/CGrammar_Checker.h"
#include "check/COutline_Checker.h"
#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

// Turns faults found in a grammar into findings at the offsets the loader recorded, and guesses
// what an unknown token was meant to be. Unknown is the main path: it drops names already handled,
// blames an unclosed item where that explains the name, and otherwise lets Describe choose the
// message and AddFixes attach the edits. Describe and Hint rely on lookups in the token list, the
// expansion list and the known names. Those lookups share lazily built indexes and two budgets
// that shrink over the object's life, so a late hint may be less specific than an early one.
constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  // Shifts ASCII letters only, whatever the locale: 'A' is 65 and becomes 97, 'a'. Other bytes
  // pass unchanged.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower;
}

}  // namespace

// The grammar, record and findings are held by reference and must outlive this object.
// reportedTree has one flag for each tree, so tree numbers passed in later must be below the tree
// count.
CGrammar_Reports::CGrammar_Reports(const CGrammar& loaded, const CGrammar_Record& kept,
                                   CFindings& grammarFindings)
    : grammar(loaded),
      record(kept),
      findings(grammarFindings),
      reportedTree(loaded.GetTokenTreeCount(), 0) {}

std::string_view CGrammar_Reports::Name(std::uint32_t tree) const { return grammar.NameOf(tree); }

void CGrammar_Reports::Empty(std::uint32_t tree) {
  const std::string name(Name(tree));
  AtHeading(tree, "empty-section",
            "the section " + name + " has no items, so " + name +
                " has nothing to expand to: add <item>...</item> to it");
}

void CGrammar_Reports::NeverFinishes(std::uint32_t tree) {
  AtHeading(tree, "never-finishes",
            std::string(Name(tree)) +
                " never finishes: every expansion of it leads back to itself; give it an "
                "expansion that ends in plain text");
}

void CGrammar_Reports::AtHeading(std::uint32_t tree, std::string check, std::string message) {
  // Empty and NeverFinishes share this flag, so a tree that is both gets whichever error is raised
  // first.
  if (reportedTree[tree] != 0) return;
  reportedTree[tree] = 1;
  const std::string_view name = Name(tree);
  // The end offset is the last byte of the name, not one past it: a 3-byte name at 10 spans 10 to
  // 12.
  findings.Add(Severity::kError, Heading(tree), Heading(tree) + name.size() - 1, std::string(name),
               std::move(check), std::move(message));
}

void CGrammar_Reports::Unknown(std::uint32_t segment) {
  const CSegment_Entry& entry = grammar.Segment(segment);
  const std::string name(grammar.Bytes().substr(entry.offset, entry.length));
  // Repeats are judged by text, not by segment. The name is stored before the early returns below,
  // so a name that was explained by an unclosed item is not examined again.
  if (!reportedNames.insert(name).second) return;
  if (name == "<item>" || name == "</item>") {
    // A forgotten "</item>" lets an item run on into the next one.
    if (!unclosedReported) {
      unclosedReported =
          CGrammar_Checker::ReportUnclosedItem(findings, record, record.listItems.size());
    }
    // One unclosed item accounts for both stray tags, so the second tag stays silent too.
    if (unclosedReported) return;
  }
  if (Swallowed(name)) return;
  std::string check;
  std::string message;
  CRemedy remedy;
  Describe(name, check, message, &remedy);
  const std::size_t at = record.segmentPlaces[segment];
  AddFixes(findings.Add(Severity::kError, at, at + name.size() - 1, name, check, message), findings,
           at, name, remedy);
}

// Finds the last "<item>" at or before the name's mention in the token list, then checks whether
// an "</item>" lies between them. With opens at 10 and 40, a mention at 30 and the first close at
// 60, the item at 10 is still open and took the name in; a close at 25 would give false. Both
// offset lists must be sorted for the binary searches.
bool CGrammar_Reports::Swallowed(std::string_view name) {
  const std::size_t mention = MentionInList(name);
  if (mention == kNone) return false;
  const auto after = std::upper_bound(record.itemOpens.begin(), record.itemOpens.end(), mention);
  if (after == record.itemOpens.begin()) return false;
  const std::uint32_t open = *(after - 1);
  if (open < record.tokenListBegin) return false;
  const auto close = std::lower_bound(record.itemCloses.begin(), record.itemCloses.end(), open);
  if (close != record.itemCloses.end() && *close < mention) return false;
  // Another name taken in by the same item returns true without a new finding, so the caller stays
  // silent about it as well.
  if (!reportedItems.insert(open).second) return true;
  const std::string token(name);
  findings.Add(Severity::kError, open, open + 5, "<item>", "unclosed-item",
               "this <item> holding " + token +
                   " is not closed before the next <item> or </tokenlist>, so " + token +
                   " is not listed: add </item> after it");
  return true;
}

// The two edits may concern different files: the replacement belongs to the file of `in`, where
// the token stands, while the listing is always added to the grammar through `findings`.
void CGrammar_Reports::AddFixes(Diagnostic& found, const CFindings& in, std::size_t at,
                                std::string_view name, const CRemedy& remedy) const {
  if (!remedy.replacement.empty()) {
    in.AddFix(found, "Write " + remedy.replacement, at, at + name.size(), remedy.replacement);
  }
  if (remedy.addListing && record.tokenListEnd != CGrammar_Record::kNone) {
    const std::string item = "<item>" + std::string(name) + "</item>";
    // Equal start and end offsets make this an insertion just before the end of the token list.
    // Fix ranges exclude their end, unlike the range of a finding.
    findings.AddFix(found, "Add " + item + " to the token list", record.tokenListEnd,
                    record.tokenListEnd, item + "\n");
  }
}

void CGrammar_Reports::Describe(std::string_view name, std::string& check, std::string& message,
                                CRemedy* remedy) {
  const std::string token(name);
  if (name.size() > 2 && name[1] == '/') {
    // "</item>" first, then a closing name that is nearer still.
    const std::size_t toItem = Distance("</item>", name);
    std::string nearest = toItem < 3 ? "</item>" : "";
    // A closing name must be strictly nearer than "</item>" to replace it: if "</item>" is 2 edits
    // away, Nearest is asked for 1 at most. The test for zero keeps the unsigned `limit - 1` from
    // wrapping.
    const std::size_t limit = std::min<std::size_t>(toItem, 3);
    if (limit > 0) {
      std::string closing = Nearest(name, limit - 1, true);
      if (!closing.empty()) nearest = std::move(closing);
    }
    check = "mistyped-tag";
    if (remedy != nullptr) remedy->replacement = nearest;
    message = token + " closes nothing, so it is read as a token" +
              (nearest.empty() ? std::string(": remove it") : "; did you mean " + nearest + "?");
    return;
  }
  check = "unknown-token";
  message = token + " is not a token of the grammar" + Hint(name, remedy);
}

// Tries explanations in a fixed order and returns the first that fits, ending with advice to
// define the token. Spelling guesses come late, so that evidence found in the grammar itself wins
// over mere likeness.
std::string CGrammar_Reports::Hint(std::string_view name, CRemedy* remedy) {
  CRemedy ignored;
  // A local remedy replaces a null one, so the branches below can write to it without testing.
  if (remedy == nullptr) remedy = &ignored;
  const std::string token(name);
  if (CTagFile_Manager::IsCompoundToken(token)) {
    return "; a compound token cannot stand here, only a simple one such as " +
           CTagFile_Manager::GetCompoundTarget(token);
  }
  if (Lower(name) == "<item>") {
    remedy->replacement = "<item>";
    return "; tags are lower case: did you mean <item>?";
  }
  std::string trimmed;
  for (const char c : name) {
    if (!IsBlank(c)) trimmed += c;
  }
  // Blanks inside the name are removed too, and the result is offered only if the grammar has it:
  // "<my tok>" leads to "<mytok>".
  if (trimmed != name && grammar.FindTree(trimmed) != CGrammar::kNoTree) {
    remedy->replacement = trimmed;
    return "; token names hold no blanks: did you mean " + trimmed + "?";
  }
  const std::size_t section = SectionOf(name);
  if (section != kNone) {
    remedy->addListing = true;
    return "; it has a section at line " + findings.LineOf(section) +
           " but is missing from the token list: add <item>" + token + "</item> to it";
  }
  const std::size_t mention = MentionInList(name);
  if (mention != kNone) {
    return "; the token list holds it at line " + findings.LineOf(mention) +
           " inside another item: close that item with </item>";
  }
  // Allows one edit for each three bytes, kept between 1 and 2: a 5-byte name gets 1, and one of 6
  // bytes or more gets 2.
  const std::size_t limit = std::max<std::size_t>(1, std::min<std::size_t>(2, name.size() / 3));
  const std::string nearest = Nearest(name, limit, false);
  if (!nearest.empty()) {
    remedy->replacement = nearest;
    return "; did you mean " + nearest + "?";
  }
  return "; add <item>" + token + "</item> to the token list and a section " + token +
         "<item>...</item>" + COutline_Checker::ClosingName(token) + " to the expansion list";
}

std::size_t CGrammar_Reports::Distance(std::string_view a, std::string_view b) {
  return COutline_Checker::Distance(a, b);
}

// Visits the length buckets outward from the name's own length, since names of like length are
// likeliest to be near. For length 6 and limit 2 the order is 6, 5, 7, 4, 8. On a tie the
// candidate met first stays.
std::string CGrammar_Reports::Nearest(std::string_view name, std::size_t limit, bool closing) {
  IndexNames();
  // A closing name is one byte longer than the name it closes.
  const std::size_t length = name.size() - (closing ? 1 : 0);
  std::string nearest;
  std::size_t best = limit + 1;
  for (std::size_t step = 0; step <= 2 * limit; ++step) {
    const std::size_t away = (step + 1) / 2;
    // An edit distance is at least the difference in length, so a bucket that far away cannot
    // improve on `best`. The second test keeps `length - away` from wrapping below zero.
    if (away >= best || (step % 2 == 1 && length < away)) continue;
    const std::size_t wanted = step % 2 == 1 ? length - away : length + away;
    if (wanted >= namesByLength.size()) continue;
    for (const std::uint32_t tree : namesByLength[wanted]) {
      // Once the budget is spent, the best name so far is returned, possibly "".
      if (distanceBudget == 0) return nearest;
      --distanceBudget;
      const std::string candidate =
          closing ? COutline_Checker::ClosingName(Name(tree)) : std::string(Name(tree));
      const std::size_t distance = Distance(candidate, name);
      if (distance < best) {
        best = distance;
        nearest = candidate;
      }
    }
  }
  return nearest;
}

void CGrammar_Reports::IndexNames() {
  if (!namesByLength.empty() || grammar.GetTokenTreeCount() == 0) return;
  for (std::uint32_t t = 0; t < grammar.GetTokenTreeCount(); ++t) {
    const std::string_view name = Name(t);
    if (!grammar.IsLastOfName(t)) continue;  // a later listing hides this one
    // The bucket number is the name length, so a name of 5 bytes needs 6 buckets.
    if (namesByLength.size() <= name.size()) namesByLength.resize(name.size() + 1);
    namesByLength[name.size()].push_back(t);
  }
}

void CGrammar_Reports::IndexRuns() {
  if (indexed) return;
  indexed = true;
  const std::string_view file = findings.Bytes();
  CGrammar_Checker::ForEachRunOutsideItems(file, record, [&](std::size_t at, std::size_t end) {
    // emplace keeps the entry already there, so each run maps to its first place. The keys are
    // views into the file's bytes, which must stay in place as long as the maps are used.
    sectionRuns.emplace(file.substr(at, end - at + 1), at);
  });
  COutline_Checker::ForEachRun(file, record.tokenListBegin, record.tokenListEnd,
                               [&](std::size_t at, std::size_t end) {
                                 if (end < record.tokenListEnd) {
                                   listRuns.emplace(file.substr(at, end - at + 1), at);
                                 }
                               });
}

// Needs sectionItems sorted by `open`. The candidate is the last item opening at or before `at`,
// and the 7 covers "</item>": for an item with open 10 and end 20, offsets 10 to 26 are inside and
// 27 is outside.
bool CGrammar_Reports::InsideSectionItem(std::size_t at) const {
  const auto after = std::upper_bound(
      record.sectionItems.begin(), record.sectionItems.end(), at,
      [](std::size_t offset, const CGrammar_Record::CItem& item) { return offset < item.open; });
  return after != record.sectionItems.begin() && at < (after - 1)->end + 7;
}

template <typename Accept>
std::size_t CGrammar_Reports::Search(std::string_view name, std::size_t from, std::size_t to,
                                     Accept&& accept) {
  // A spent budget looks the same as a name not found, so Hint moves on to its next explanation.
  // SectionOf and MentionInList draw on the same budget.
  if (searchBudget == 0) return kNone;
  --searchBudget;
  // Cutting only the tail keeps offsets relative to the whole file, and a match must end before
  // `to`.
  const std::string_view file = findings.Bytes().substr(0, to);
  for (std::size_t at = CTagFile_Manager::Find(file, name, from); at != kNone;
       at = CTagFile_Manager::Find(file, name, at + 1)) {
    if (accept(at)) return at;
  }
  return kNone;
}

std::size_t CGrammar_Reports::SectionOf(std::string_view name) {
  if (record.expansionListBegin == CGrammar_Record::kNone || name.empty()) return kNone;
  // Bracket runs are looked up in the index at no cost to the budget; names of other shapes need a
  // scan of the file.
  if (CTagFile_Manager::IsBracketRun(name)) {
    IndexRuns();
    const auto found = sectionRuns.find(name);
    return found == sectionRuns.end() ? kNone : found->second;
  }
  return Search(name, record.expansionListBegin, record.expansionListEnd,
                [&](std::size_t at) { return !InsideSectionItem(at); });
}

std::size_t CGrammar_Reports::MentionInList(std::string_view name) {
  if (record.tokenListBegin == CGrammar_Record::kNone || name.empty()) return kNone;
  if (CTagFile_Manager::IsBracketRun(name)) {
    IndexRuns();
    const auto found = listRuns.find(name);
    return found == listRuns.end() ? kNone : found->second;
  }
  return Search(name, record.tokenListBegin, record.tokenListEnd, [](std::size_t) { return true; });
}

}  // namespace Tarv
