// SPDX-License-Identifier: MIT
#include "check/CGrammar_Checker.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/CIgnored_Text.h"
#include "check/COutline_Checker.h"
#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

using EStop = CGrammar_Record::EStop;
using CItem = CGrammar_Record::CItem;
// Explains why a grammar failed to load, and warns about what a loaded one reads past without
// failing. On a failure the recorded stop reason picks the explanation. Both paths take byte
// offsets that loading left in the record, apply them to the file's bytes held by the findings,
// and add findings and fixes there. The warnings also need the loaded grammar and a complete
// record, as they look up headings and closings by tree. An item's end is exclusive and is where
// its "</item>" begins; a finding's end is inclusive and a fix's end exclusive.
constexpr std::size_t kNone = std::string_view::npos;

// Names with their brackets, as written in the list; a name listed twice appears once.
std::set<std::string> ListedNames(const CFindings& findings, const CGrammar_Record& record) {
  std::set<std::string> listed;
  for (std::size_t t = 0; t < record.listItems.size(); ++t) {
    listed.emplace(CGrammar_Checker::ListedName(findings, record, t));
  }
  return listed;
}

// Rules out names that could not have a section before it reports a missing one: first a compound
// token, then text that is not one token. For a proper name it adds the error with a fix, then a
// note on a heading that may be the misspelt section.
void ExplainMissingSection(CFindings& findings, const CGrammar_Record& record, std::size_t tree) {
  const std::string_view file = findings.Bytes();
  const std::string name(CGrammar_Checker::ListedName(findings, record, tree));
  const CItem& item = record.listItems[tree];
  if (CTagFile_Manager::IsCompoundToken(name)) {
    findings.Add(Severity::kError, item.begin, item.end - 1, name, "compound-in-grammar",
                 name +
                     " is a compound token, which only a template body may hold; list the "
                     "token itself, such as " +
                     CTagFile_Manager::GetCompoundTarget(name));
    return;
  }
  if (!CTagFile_Manager::IsSimpleToken(name)) {
    findings.Add(Severity::kError, item.begin, item.end - 1, name, "bad-token-name",
                 "the token-list item \"" + COutline_Checker::Shown(name) +
                     "\" is not one token such as <noun>: nothing may stand around it");
    return;
  }
  Diagnostic& missing =
      findings.Add(Severity::kError, item.begin, item.end - 1, name, "missing-section",
                   name + " is listed but has no section: add " + name + "<item>...</item>" +
                       COutline_Checker::ClosingName(name) + " to the expansion list");
  // The size test keeps the placeholder item from being empty. For <hero> the fix inserts <hero>,
  // an item holding the word hero, and </hero>, each on its own line. Equal begin and end offsets
  // make it a pure insertion.
  if (record.expansionListEnd != CGrammar_Record::kNone && name.size() > 2) {
    // One placeholder item, since a section without items fails to load.
    findings.AddFix(missing, "Add a section for " + name, record.expansionListEnd,
                    record.expansionListEnd,
                    name + "\n<item>" + name.substr(1, name.size() - 2) + "</item>\n" +
                        COutline_Checker::ClosingName(name) + "\n");
  }
  // A heading in the expansion list that is nearly the name: probably the one meant.
  const std::set<std::string> listed = ListedNames(findings, record);
  std::size_t near = kNone;
  std::size_t nearEnd = kNone;
  COutline_Checker::ForEachRun(file, record.expansionListBegin, record.expansionListEnd,
                               [&](std::size_t lt, std::size_t bracket) {
                                 // Keeps the first match and passes over closing names. Listed
                                 // names are left out below, because a heading that has its own
                                 // listing is not a misspelling of this one.
                                 if (near != kNone || file[lt + 1] == '/') return;
                                 const std::string run(file.substr(lt, bracket - lt + 1));
                                 if (run == "<item>" || listed.count(run) != 0) return;
                                 if (COutline_Checker::Distance(run, name) <= 2) {
                                   near = lt;
                                   nearEnd = bracket;
                                 }
                               });
  // A note beside the error, since the error stands whether or not the guess is right.
  if (near != kNone) {
    const std::string run(file.substr(near, nearEnd - near + 1));
    findings.Add(Severity::kNote, near, nearEnd, run, "missing-section",
                 "the section " + run + " here is not listed; did you mean " + name + "?");
  }
}

// Searches after the heading for a misspelt closing name, and falls back to marking the heading
// when no run is close enough.
void ExplainMissingClosing(CFindings& findings, const CGrammar_Record& record, std::size_t tree) {
  const std::string_view file = findings.Bytes();
  const std::string name(CGrammar_Checker::ListedName(findings, record, tree));
  const std::string closing = COutline_Checker::ClosingName(name);
  const std::size_t heading = record.headings[tree];
  // Closing names with a meaning of their own are no candidates: the fixed tags here, then those
  // of the listed sections.
  std::set<std::string> closings = {"</item>", "</expansionlist>", "</body>", "</grammar>"};
  for (const std::string& other : ListedNames(findings, record)) {
    closings.insert(COutline_Checker::ClosingName(other));
  }
  std::size_t best = kNone;
  // Starting at 3 with a strict comparison lets distances of 0 to 2 through, and of equally near
  // runs the one met first wins.
  std::size_t bestDistance = 3;
  for (const std::size_t at : COutline_Checker::ClosingRuns(file)) {
    // A run before the heading cannot close this section.
    if (at < heading) continue;
    const std::size_t end = file.find('>', at);
    const std::string run(file.substr(at, end - at + 1));
    if (closings.count(run) != 0) continue;
    const std::size_t distance = COutline_Checker::Distance(run, closing);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = at;
    }
  }
  if (best != kNone) {
    const std::size_t end = file.find('>', best);
    const std::string run(file.substr(best, end - best + 1));
    Diagnostic& mistyped = findings.Add(Severity::kError, best, end, run, "mistyped-tag",
                                        run + " closes no section: did you mean " + closing +
                                            ", which closes the section " + name + " at line " +
                                            findings.LineOf(heading) + "?");
    // The finding ends on the ">" itself and the fix one past it, so the whole tag is replaced.
    findings.AddFix(mistyped, "Write " + closing, best, end + 1, closing);
    return;
  }
  findings.Add(Severity::kError, heading, heading + name.size() - 1, name, "unclosed-section",
               "the section " + name + " is never closed: add " + closing + " after its last item");
}

// Loading stopped at a bracket that cannot be paired within the item; which bracket stands at
// stopOffset decides the explanation.
void ExplainSplitFailure(CFindings& findings, const CGrammar_Record& record) {
  const std::string_view file = findings.Bytes();
  const std::size_t at = record.stopOffset;
  const CItem& item = record.stopItem;
  if (file[at] == '>') {
    // A compound token leaves its last ">" over: the run from some "<" to here is one.
    for (std::size_t lt = file.rfind('<', at); lt != kNone && lt >= item.begin;
         lt = lt == 0 ? kNone : file.rfind('<', lt - 1)) {
      // Tries longer and longer runs that end at the same ">": for <named<hero><name>> first
      // <name>>, then <hero><name>>, then the whole token, which is compound. Stepping back from
      // offset 0 would wrap around and search from the file's end, so the loop ends there instead.
      const std::string candidate(file.substr(lt, at - lt + 1));
      if (CTagFile_Manager::IsCompoundToken(candidate)) {
        findings.Add(Severity::kError, lt, at, candidate, "compound-in-grammar",
                     candidate +
                         " is a compound token, which only a template body may hold; "
                         "in a grammar item write the token itself, " +
                         CTagFile_Manager::GetCompoundTarget(candidate));
        return;
      }
    }
    findings.Add(Severity::kError, at, at, ">", "stray-bracket",
                 "this \">\" has no \"<\" after it in the item, so the item cannot be split "
                 "into text and tokens; prose in an item cannot hold \">\" here");
    return;
  }
  findings.Add(Severity::kError, at, at, "<", "stray-bracket",
               "this \"<\" is never closed by a \">\" within its item; prose in an item cannot "
               "hold a lone \"<\"");
}

// An "<item>" whose "</item>" never follows: tarv stops reading the list there and drops
// the item's text without failing, so only a warning tells of it.
void WarnAboutDroppedItems(CFindings& findings, const CGrammar_Record& record) {
  // Returns before the closing runs of the whole file are collected.
  if (record.droppedItems.empty()) return;
  const std::string_view file = findings.Bytes();
  const std::vector<std::size_t> closingRuns = COutline_Checker::ClosingRuns(file);
  std::set<std::uint32_t> done;
  for (const std::uint32_t open : record.droppedItems) {
    // An offset recorded twice is warned of once.
    if (!done.insert(open).second) continue;
    // An <item> that opens before the token list ends is taken as part of the list, a later one as
    // part of a section.
    const bool inList = open < record.tokenListEnd;
    const std::string message = std::string("this <item> has no </item> before the end of ") +
                                (inList ? "the token list" : "its section") +
                                ", so tarv drops it with its text";
    // The search starts behind the 6 bytes of <item>: for one at offset 100 it finds the first
    // closing run at 106 or later. The binary search relies on the runs being in file order.
    const auto next = std::lower_bound(closingRuns.begin(), closingRuns.end(), open + 6);
    if (next != closingRuns.end()) {
      const std::size_t end = file.find('>', *next);
      const std::string run(file.substr(*next, end - *next + 1));
      // A next closing run this close to </item> is taken for the misspelt tag and named in the
      // message; otherwise the advice is to add one.
      if (COutline_Checker::Distance(run, "</item>") <= 2) {
        findings.Add(Severity::kWarning, open, open + 5, "<item>", "unclosed-item",
                     message + ": " + run + " at line " + findings.LineOf(*next) +
                         " closes nothing, write </item> instead");
        continue;
      }
    }
    findings.Add(Severity::kWarning, open, open + 5, "<item>", "unclosed-item",
                 message + ": add </item> at the end of its text");
  }
}

void WarnAboutDuplicates(CFindings& findings, const CGrammar_Record& record,
                         const CGrammar& grammar) {
  // As many distinct names as listings means there is no duplicate to look for.
  if (grammar.NameCount() == grammar.GetTokenTreeCount()) return;
  // The keys are views into the findings' bytes, so no name is copied into the map.
  std::unordered_map<std::string_view, std::size_t> firstListed;
  firstListed.reserve(record.listItems.size());
  for (std::size_t t = 0; t < record.listItems.size(); ++t) {
    const std::string_view name = CGrammar_Checker::ListedName(findings, record, t);
    const CItem& item = record.listItems[t];
    // emplace leaves an existing entry alone, so a third listing is also reported against the
    // first, not against the second.
    const auto [first, inserted] = firstListed.emplace(name, item.begin);
    if (!inserted) {
      Diagnostic& duplicate = findings.Add(
          Severity::kWarning, item.begin, item.end - 1, std::string(name), "duplicate-token",
          std::string(name) + " is listed again (first at line " + findings.LineOf(first->second) +
              "); tarv uses the later entry only, so remove one");
      // The item and its line end: both listings share one section, so no text changes.
      std::size_t end = item.end + std::string_view("</item>").size();
      // Taking the line end along keeps the removal from leaving an empty line where the item
      // stood alone.
      if (end < findings.Bytes().size() && findings.Bytes()[end] == '\n') ++end;
      findings.AddFix(duplicate, "Remove this listing of " + std::string(name), item.open, end, "");
    }
  }
}

// Where each closing-shaped run of the expansion list last begins: whether a section opened
// by some run is closed after it, in one lookup.
std::unordered_map<std::string_view, std::size_t> LastClosingRuns(std::string_view file,
                                                                  const CGrammar_Record& record) {
  std::unordered_map<std::string_view, std::size_t> last;
  COutline_Checker::ForEachRun(file, record.expansionListBegin, record.expansionListEnd,
                               [&](std::size_t lt, std::size_t bracket) {
                                 // A later run overwrites an earlier one: with </hero> at 50 and
                                 // then at 90, the entry is 90. A run whose ">" lies outside the
                                 // list is left out.
                                 if (file[lt + 1] == '/' && bracket < record.expansionListEnd) {
                                   last[file.substr(lt, bracket - lt + 1)] = lt;
                                 }
                               });
  return last;
}

// Warns of item tags in another case, once for a pair such as <Item>...</Item>: the closing
// tag after a warned opening one says nothing new.
class CMistyped_Tags {
 public:
  explicit CMistyped_Tags(CFindings& warned) : findings(warned) {}

  // Remembers between calls whether the last tag was an opening one. For <Item>a</Item></Item> the
  // first tag is warned of, the second is passed over as its partner, and the third is warned of
  // again.
  void Warn(std::size_t lt, std::size_t bracket) {
    const std::string run(findings.Bytes().substr(lt, bracket - lt + 1));
    const bool closing = run[1] == '/';
    if (!(closing && openingWarned)) {
      findings.Add(Severity::kWarning, lt, bracket, run, "mistyped-tag",
                   run +
                       " is not an item tag, so tarv reads past it: tags are lower case; did "
                       "you mean " +
                       (closing ? std::string("</item>") : std::string("<item>")) + "?");
    }
    openingWarned = !closing;
  }

  // The same for the token list, between its items.
  void WarnInList(const CGrammar_Record& record) {
    const std::string_view file = findings.Bytes();
    const auto mistyped = [&](std::size_t lt, std::size_t bracket) {
      if (COutline_Checker::IsItemTagInOtherCase(file.substr(lt, bracket - lt + 1)))
        Warn(lt, bracket);
    };
    // Searches the gaps between items and leaves their text alone. After an item whose "</item>"
    // begins at offset 20, the next gap starts at 27.
    std::size_t gap = record.tokenListBegin;
    for (const CItem& item : record.listItems) {
      COutline_Checker::ForEachRun(file, gap, item.open, mistyped);
      gap = item.end + 7;
    }
    // The stretch after the last item, or the whole list when it holds no items.
    COutline_Checker::ForEachRun(file, gap, record.tokenListEnd, mistyped);
  }

 private:
  CFindings& findings;
  bool openingWarned = false;
};

// Warns of a closing name that stands where no section of its name closes.
void WarnIfClosesNothing(CFindings& findings, const CGrammar_Record& record,
                         const CGrammar& grammar, std::size_t lt, std::string_view run,
                         const std::unordered_set<std::string_view>& orphans,
                         std::string& opening) {
  if (run == "</item>") return;
  // Turns </hero> into <hero> by putting "<" before what follows the first two bytes, as the
  // grammar and `orphans` know sections by their opening names. The string belongs to the caller,
  // so its storage is reused from call to call.
  opening.assign(1, '<');
  opening.append(run.substr(2));
  const std::uint32_t tree = grammar.FindTree(opening);
  // A listed name closes its section at one recorded place. A name in `orphans` was warned of
  // where it opens, so its closing name gets no second warning.
  const bool closesSection =
      tree != CGrammar::kNoTree ? record.closings[tree] == lt : orphans.count(opening) != 0;
  if (closesSection || run == "</item>") return;
  std::string where;
  // For a listed name the message also says where its section does close.
  if (tree != CGrammar::kNoTree) {
    where =
        ": the section " + opening + " is closed at line " + findings.LineOf(record.closings[tree]);
  }
  findings.Add(Severity::kWarning, lt, lt + run.size() - 1, std::string(run), "stray-closing",
               std::string(run) + " closes nothing, so tarv reads past it" + where + "; remove it");
}

// Runs outside the items of the lists that tarv reads past: sections that no listed token
// owns, closing names that close nothing (a section closed twice), and item tags written in
// another case.
void WarnAboutStrayNames(CFindings& findings, const CGrammar_Record& record,
                         const CGrammar& grammar) {
  // Sorts the runs outside items in a fixed order: item tags in another case, then closing names,
  // then opening names. An orphan must be met before its closing name, or that closing would be
  // reported as stray.
  const std::string_view file = findings.Bytes();
  CMistyped_Tags mistyped(findings);
  mistyped.WarnInList(record);
  // Where sections open and close, to pass over their names at once.
  std::vector<std::uint32_t> headings(record.headings);
  std::sort(headings.begin(), headings.end());
  std::vector<std::uint32_t> closings(record.closings);
  std::sort(closings.begin(), closings.end());
  std::unordered_map<std::string_view, std::size_t> lastClosing;  // made on the first need
  bool lastClosingMade = false;
  std::unordered_set<std::string_view> orphans;
  std::string opening;
  CGrammar_Checker::ForEachRunOutsideItems(file, record, [&](std::size_t lt, std::size_t bracket) {
    const std::string_view run = file.substr(lt, bracket - lt + 1);
    if (COutline_Checker::IsItemTagInOtherCase(run)) {
      mistyped.Warn(lt, bracket);
      return;
    }
    if (run[1] == '/') {
      // A recorded closing place does its work and needs no further look.
      if (!std::binary_search(closings.begin(), closings.end(), lt)) {
        WarnIfClosesNothing(findings, record, grammar, lt, run, orphans, opening);
      }
      return;
    }
    // Not a new orphan: the recorded heading of a section, a further mention of a listed name, or
    // a name already warned of.
    if (std::binary_search(headings.begin(), headings.end(), lt) ||
        grammar.FindTree(run) != CGrammar::kNoTree || orphans.count(run) != 0) {
      return;
    }
    if (!lastClosingMade) {
      lastClosing = LastClosingRuns(file, record);
      lastClosingMade = true;
    }
    const auto closing = lastClosing.find(COutline_Checker::ClosingName(run));
    // Without its closing name further on, the run opens no section and is taken as plain text. A
    // run that ends at 80 is passed over when its last closing name begins at 60.
    if (closing == lastClosing.end() || closing->second < bracket) return;
    findings.Add(Severity::kWarning, lt, bracket, std::string(run), "orphan-section",
                 "the section " + std::string(run) +
                     " belongs to no listed token, so it is never used: add "
                     "<item>" +
                     std::string(run) + "</item> to the token list or remove the section");
    // Recorded after the warning, so that a repeat of the name and its closing name stay silent.
    orphans.emplace(run);
  });
}

// Text between sections is the file's commentary; inside a section only items are read.
// The names that open and close sections are not text, wherever they stand.
void WarnAboutIgnoredText(CFindings& findings, const CGrammar_Record& record,
                          const CGrammar& grammar) {
  // Gathers the spans that are accounted for, the section names and the items, and leaves it to
  // CIgnored_Text::Warn to judge the rest of each stretch.
  std::vector<CIgnored_Text::CSpan> names;
  for (std::size_t t = 0; t < record.listItems.size(); ++t) {
    const std::size_t length = record.listItems[t].end - record.listItems[t].begin;
    names.push_back({record.headings[t], record.headings[t] + length});
    // A closing name is one byte longer than its heading, for the slash: 6 bytes for <hero>, 7 for
    // </hero>.
    names.push_back({record.closings[t], record.closings[t] + length + 1});
  }
  std::sort(names.begin(), names.end(),
            [](const CIgnored_Text::CSpan& a, const CIgnored_Text::CSpan& b) {
              return a.begin < b.begin;
            });
  // Of the names that begin before a place, only the one that reaches furthest matters.
  std::vector<std::size_t> furthest(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A running maximum of the ends: 10, 50, 30 becomes 10, 50, 50, so one lookup tells how far
    // the names up to a place reach.
    furthest[i] = std::max(names[i].end, i == 0 ? 0 : furthest[i - 1]);
  }
  for (std::uint32_t t = 0; t < record.listItems.size(); ++t) {
    const std::size_t heading = record.headings[t];
    const std::size_t closing = record.closings[t];
    // Listings of one name share one section: it is looked at for the last of them.
    if (closing < heading || !grammar.IsLastOfName(t)) continue;
    // The contents start right behind the heading, whose length is that of the listed name.
    const std::size_t begin = heading + (record.listItems[t].end - record.listItems[t].begin);
    // The names that reach into the section, and its own items.
    std::vector<CIgnored_Text::CSpan> used;
    // The first name that begins at or after the start of the contents; this section's own heading
    // lies before it.
    const auto first = std::lower_bound(
        names.begin(), names.end(), begin,
        [](const CIgnored_Text::CSpan& span, std::size_t at) { return span.begin < at; });
    // Earlier names are put together in one span up to their furthest end, which saves going
    // through them again for each section. When that end lies before the contents, the span covers
    // nothing of them.
    if (first != names.begin()) {
      const auto before = static_cast<std::size_t>(first - names.begin()) - 1;
      used.push_back({names[before].begin, furthest[before]});
    }
    // Names that begin between the heading and the closing, such as those of another section
    // standing there, are covered one by one.
    for (auto name = first; name != names.end() && name->begin < closing; ++name) {
      used.push_back(*name);
    }
    const CGrammar::CTree_Entry& entry = grammar.Tree(t);
    for (std::uint32_t e = 0; e < entry.expansionCount; ++e) {
      // A tree's expansions are numbered in a row from firstExpansion, so `e` is an offset from
      // it. The 7 below takes the span past the item's "</item>".
      const CItem item = record.ExpansionItem(entry.firstExpansion + e);
      used.push_back({item.open, item.end + 7});
    }
    CIgnored_Text::Warn(findings, begin, closing, std::move(used),
                        "inside a section only its items are read");
  }
  std::vector<CIgnored_Text::CSpan> listItems;
  // The token list is checked as one stretch, covered by its items from "<item>" through
  // "</item>".
  for (const CItem& item : record.listItems) listItems.push_back({item.open, item.end + 7});
  CIgnored_Text::Warn(findings, record.tokenListBegin, record.tokenListEnd, std::move(listItems),
                      "in the token list only items are read");
}

}  // namespace

// The text is taken as written, brackets included. The result is a view into the findings' bytes
// and must not outlive them.
std::string_view CGrammar_Checker::ListedName(const CFindings& findings,
                                              const CGrammar_Record& record, std::size_t tree) {
  const CItem& item = record.listItems[tree];
  return findings.Bytes().substr(item.begin, item.end - item.begin);
}

// Looks for an <item> inside the text of another, the sign that the outer one was not closed in
// time. `listed` limits how many token-list items are looked at, while the section items are
// searched whatever its value. Returns true as soon as one error is added.
bool CGrammar_Checker::ReportUnclosedItem(CFindings& findings, const CGrammar_Record& record,
                                          std::size_t listed) {
  const std::string_view file = findings.Bytes();
  const auto report = [&](const CItem& item) {
    // Cutting the file off at item.end, rather than cutting the item out of it, keeps the result a
    // file offset, which LineOf needs below.
    const std::size_t inner =
        CTagFile_Manager::Find(file.substr(0, item.end), "<item>", item.begin);
    if (inner == kNone) return false;
    findings.Add(Severity::kError, item.open, item.open + 5, "<item>", "unclosed-item",
                 "this <item> is not closed before the next <item> at line " +
                     findings.LineOf(inner) + ": add </item> at the end of its text");
    return true;
  };
  for (std::size_t t = 0; t < record.listItems.size() && t < listed; ++t) {
    if (report(record.listItems[t])) return true;
  }
  // any_of stops at the first item for which `report` adds an error, so one call adds at most one.
  return std::any_of(record.sectionItems.begin(), record.sectionItems.end(), report);
}

// Reasons with a cause of their own are answered inside the switch. The three that break out of it
// are first tested for an unclosed item and then explained one by one.
void CGrammar_Checker::ExplainLoadFailure(CFindings& findings, const CGrammar_Record& record) {
  switch (record.stop) {
    case EStop::kPassed:
    case EStop::kOutline: return;
    case EStop::kNotOpen:
      findings.AddFile(Severity::kError, "cannot-open",
                       "the grammar cannot be read: it holds 2 GiB or more");
      return;
    case EStop::kVersion: COutline_Checker::ExplainVersion(findings, record.outline); return;
    case EStop::kTokenList:
      // An unclosed item is the more exact answer, so the whole token list and the section items
      // are tested before the general message is given.
      if (ReportUnclosedItem(findings, record, record.listItems.size())) return;
      findings.AddFile(Severity::kError, "no-items",
                       "the grammar holds no <item> after its token list: list each token in "
                       "an <item> and give each section at least one <item>");
      return;
    case EStop::kExpansionList:
      findings.AddFile(Severity::kError, "missing-tag",
                       "the grammar needs an <expansionlist> ... </expansionlist>");
      return;
    case EStop::kEmptyName: {
      const CItem& item = record.listItems[record.stopTree];
      findings.Add(Severity::kError, item.open, item.open + 5, "<item>", "empty-token-name",
                   "this token-list item is empty: write a token such as <noun> in it");
      return;
    }
    case EStop::kNoSection:
    case EStop::kNoClosing:
    case EStop::kParse: break;
  }
  // An unclosed item swallows what follows it, so a section or closing name may be missing merely
  // as a result. Token-list items are tested up to the one where loading stopped: for stopTree 2,
  // the first 3.
  if (ReportUnclosedItem(findings, record, record.stopTree + 1)) return;
  if (record.stop == EStop::kNoSection) {
    ExplainMissingSection(findings, record, record.stopTree);
  } else if (record.stop == EStop::kNoClosing) {
    ExplainMissingClosing(findings, record, record.stopTree);
  } else {
    ExplainSplitFailure(findings, record);
  }
}

// Meant for a grammar that has loaded, since the checks read a heading and a closing for every
// listing. They share nothing but the findings, so their order decides just the order in which
// warnings are added.
void CGrammar_Checker::WarnAboutLists(CFindings& findings, const CGrammar_Record& record,
                                      const CGrammar& grammar) {
  WarnAboutDroppedItems(findings, record);
  WarnAboutDuplicates(findings, record, grammar);
  WarnAboutStrayNames(findings, record, grammar);
  WarnAboutIgnoredText(findings, record, grammar);
}

}  // namespace Tarv
