// SPDX-License-Identifier: MIT
#include "check/CGrammar_Checker.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "tagfile/CTagFile_Manager.h"
#include "check/CIgnored_Text.h"
#include "check/COutline_Checker.h"

namespace Tarv {

namespace {

using EFailure = CGrammar_Map::EFailure;
constexpr std::size_t kNone = CGrammar_Map::kNone;

void ExplainMissingSection(CFindings& findings, const CGrammar_Map& map,
                           const CGrammar_Map::CToken& token) {
  const std::string_view file = findings.Bytes();
  const std::string& name = token.name;
  const CGrammar_Map::CItem& item = token.listItem;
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
  findings.Add(Severity::kError, item.begin, item.end - 1, name, "missing-section",
               name + " is listed but has no section: add " + name + "<item>...</item>" +
                   COutline_Checker::ClosingName(name) + " to the expansion list");
  // A heading in the expansion list that is nearly the name: probably the one meant.
  std::set<std::string> listed;
  for (const auto& other : map.tokens) listed.insert(other.name);
  for (std::size_t lt = file.find('<', map.expansionListBegin);
       lt != kNone && lt < map.expansionListEnd; lt = file.find('<', lt + 1)) {
    const std::size_t bracket = file.find_first_of("<>", lt + 1);
    if (bracket == kNone || file[bracket] != '>' || file[lt + 1] == '/') continue;
    const std::string run(file.substr(lt, bracket - lt + 1));
    if (run == "<item>" || listed.count(run) != 0) continue;
    if (COutline_Checker::Distance(run, name) <= 2) {
      findings.Add(Severity::kNote, lt, bracket, run, "missing-section",
                   "the section " + run + " here is not listed; did you mean " + name + "?");
      return;
    }
  }
}

void ExplainMissingClosing(CFindings& findings, const CGrammar_Map& map,
                           const CGrammar_Map::CToken& token) {
  const std::string_view file = findings.Bytes();
  const std::string closing = COutline_Checker::ClosingName(token.name);
  std::set<std::string> closings = {"</item>", "</expansionlist>", "</body>", "</grammar>"};
  for (const auto& other : map.tokens) closings.insert(COutline_Checker::ClosingName(other.name));
  std::size_t best = kNone;
  std::size_t bestDistance = 3;
  for (const std::size_t at : COutline_Checker::ClosingRuns(file)) {
    if (at < token.heading) continue;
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
    findings.Add(Severity::kError, best, end, run, "mistyped-tag",
                 run + " closes no section: did you mean " + closing +
                     ", which closes the section " + token.name + " at line " +
                     findings.LineOf(token.heading) + "?");
    return;
  }
  findings.Add(
      Severity::kError, token.heading, token.heading + token.name.size() - 1, token.name,
      "unclosed-section",
      "the section " + token.name + " is never closed: add " + closing + " after its last item");
}

void ExplainSplitFailure(CFindings& findings, const CGrammar_Map& map) {
  const std::string_view file = findings.Bytes();
  const std::size_t at = map.failingOffset;
  const CGrammar_Map::CItem& item = map.tokens[map.failingToken].expansions.back();
  if (file[at] == '>') {
    // A compound token leaves its last ">" over: the run from some "<" to here is one.
    for (std::size_t lt = file.rfind('<', at); lt != kNone && lt >= item.begin;
         lt = lt == 0 ? kNone : file.rfind('<', lt - 1)) {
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
void WarnAboutDroppedItems(CFindings& findings, const CGrammar_Map& map) {
  const std::string_view file = findings.Bytes();
  const std::vector<std::size_t> closingRuns = COutline_Checker::ClosingRuns(file);
  std::set<std::size_t> done;
  for (const std::size_t open : map.droppedItems) {
    if (!done.insert(open).second) continue;  // a section read for a token listed twice
    const bool inList = open < map.tokenListEnd;
    const std::string message = std::string("this <item> has no </item> before the end of ") +
                                (inList ? "the token list" : "its section") +
                                ", so tarv drops it with its text";
    const auto next = std::lower_bound(closingRuns.begin(), closingRuns.end(), open + 6);
    if (next != closingRuns.end()) {
      const std::size_t end = file.find('>', *next);
      const std::string run(file.substr(*next, end - *next + 1));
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

}  // namespace

bool CGrammar_Checker::ReportUnclosedItem(CFindings& findings, const CGrammar_Map& map,
                                          std::size_t tokenCount) {
  const std::string_view file = findings.Bytes();
  std::vector<CGrammar_Map::CItem> items;
  for (std::size_t i = 0; i < map.tokens.size() && i < tokenCount; ++i) {
    items.push_back(map.tokens[i].listItem);
  }
  items.insert(items.end(), map.sectionItems.begin(), map.sectionItems.end());
  for (const CGrammar_Map::CItem& item : items) {
    const std::size_t inner =
        CTagFile_Manager::Find(file.substr(0, item.end), "<item>", item.begin);
    if (inner == kNone) continue;
    findings.Add(Severity::kError, item.open, item.open + 5, "<item>", "unclosed-item",
                 "this <item> is not closed before the next <item> at line " +
                     findings.LineOf(inner) + ": add </item> at the end of its text");
    return true;
  }
  return false;
}

bool CGrammar_Checker::ExplainLoadFailure(CFindings& findings, const CGrammar_Map& map) {
  switch (map.failure) {
    case EFailure::kNone: return false;
    case EFailure::kVersion: COutline_Checker::ExplainVersion(findings); return true;
    case EFailure::kTokenList:
      if (ReportUnclosedItem(findings, map, map.tokens.size())) return true;
      findings.AddFile(Severity::kError, "no-items",
                       "the grammar holds no <item> after its token list: list each token in "
                       "an <item> and give each section at least one <item>");
      return true;
    case EFailure::kExpansionList:
      findings.AddFile(Severity::kError, "missing-tag",
                       "the grammar needs an <expansionlist> ... </expansionlist>");
      return true;
    case EFailure::kEmptyName: {
      const CGrammar_Map::CItem& item = map.tokens[map.failingToken].listItem;
      findings.Add(Severity::kError, item.open, item.open + 5, "<item>", "empty-token-name",
                   "this token-list item is empty: write a token such as <noun> in it");
      return true;
    }
    case EFailure::kNoSection:
    case EFailure::kNoClosing:
    case EFailure::kParse: break;
  }
  if (ReportUnclosedItem(findings, map, map.failingToken + 1)) return true;
  const CGrammar_Map::CToken& token = map.tokens[map.failingToken];
  if (map.failure == EFailure::kNoSection) {
    ExplainMissingSection(findings, map, token);
  } else if (map.failure == EFailure::kNoClosing) {
    ExplainMissingClosing(findings, map, token);
  } else {
    ExplainSplitFailure(findings, map);
  }
  return true;
}

void CGrammar_Checker::WarnAboutLists(CFindings& findings, const CGrammar_Map& map) {
  const std::string_view file = findings.Bytes();
  WarnAboutDroppedItems(findings, map);
  std::map<std::string, std::size_t> firstListed;
  for (const CGrammar_Map::CToken& token : map.tokens) {
    const auto [first, inserted] = firstListed.emplace(token.name, token.listItem.begin);
    if (!inserted) {
      findings.Add(Severity::kWarning, token.listItem.begin, token.listItem.end - 1, token.name,
                   "duplicate-token",
                   token.name + " is listed again (first at line " +
                       findings.LineOf(first->second) +
                       "); tarv uses the later entry only, so remove one");
    }
  }
  // Sections: bracket runs outside items, closed later by their closing name.
  std::vector<CIgnored_Text::CSpan> kept;
  for (const CGrammar_Map::CItem& item : map.sectionItems) {
    if (item.open >= map.expansionListEnd) break;
    kept.push_back({item.open, item.end + 7});
  }
  std::set<std::string> owned;
  for (const auto& token : map.tokens) {
    owned.insert(token.name);
    owned.insert(COutline_Checker::ClosingName(token.name));
  }
  std::size_t from = map.expansionListBegin;
  for (std::size_t k = 0; k <= kept.size(); ++k) {
    const std::size_t to = k < kept.size() ? kept[k].begin : map.expansionListEnd;
    for (std::size_t lt = file.find('<', from); lt != kNone && lt < to;
         lt = file.find('<', lt + 1)) {
      const std::size_t bracket = file.find_first_of("<>", lt + 1);
      if (bracket == kNone || file[bracket] != '>' || bracket >= to) continue;
      const std::string run(file.substr(lt, bracket - lt + 1));
      if (run[1] == '/' || owned.count(run) != 0) continue;
      if (CTagFile_Manager::Find(file.substr(0, map.expansionListEnd),
                                 COutline_Checker::ClosingName(run), bracket) == kNone) {
        continue;
      }
      findings.Add(Severity::kWarning, lt, bracket, run, "orphan-section",
                   "the section " + run +
                       " belongs to no listed token, so it is never used: add "
                       "<item>" +
                       run + "</item> to the token list or remove the section");
      owned.insert(run);
    }
    if (k < kept.size()) from = kept[k].end;
  }
  // Text between sections is the file's commentary; inside a section only items are read. The
  // names that open and close sections are not text, wherever they stand.
  std::vector<CIgnored_Text::CSpan> names;
  for (const CGrammar_Map::CToken& token : map.tokens) {
    if (token.heading != kNone) names.push_back({token.heading, token.heading + token.name.size()});
    if (token.closing != kNone)
      names.push_back({token.closing, token.closing + token.name.size() + 1});
  }
  std::set<std::size_t> done;
  for (const CGrammar_Map::CToken& token : map.tokens) {
    if (token.heading == kNone || token.closing == kNone || token.closing < token.heading) continue;
    if (!done.insert(token.heading).second) continue;  // a token listed twice
    std::vector<CIgnored_Text::CSpan> used = names;
    for (const CGrammar_Map::CItem& item : token.expansions)
      used.push_back({item.open, item.end + 7});
    CIgnored_Text::Warn(findings, token.heading + token.name.size(), token.closing, used,
                        "inside a section only its items are read");
  }
  std::vector<CIgnored_Text::CSpan> listItems;
  for (const auto& token : map.tokens)
    listItems.push_back({token.listItem.open, token.listItem.end + 7});
  CIgnored_Text::Warn(findings, map.tokenListBegin, map.tokenListEnd, listItems,
                      "in the token list only items are read");
}

}  // namespace Tarv
