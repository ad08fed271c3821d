// SPDX-License-Identifier: MIT
#include "check/CGeneration_Checker.h"

#include <cstdio>
#include <string>
#include <utility>

#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

// Walks a template body segment by segment and keeps what it has learned in `current`: the bound
// aliases, the average cost, whether the text may still be empty and whether its end can be
// reached. A token is resolved to a tree of the grammar, charged to the totals and then expanded
// at random or by number. The walk stops at the first segment that no text can get past, and
// FinishBody turns the collected state into findings. Errors in the body go to the template's
// findings, unused listings to the grammar's.
constexpr std::size_t kNone = std::string_view::npos;
constexpr std::uint32_t kNoTree = CGrammar::kNoTree;

// Three significant digits, in exponent form when the value is large: 1234.5 gives 1.23e+03 and
// 0.5 gives 0.5.
std::string ThreeDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Tells a keyword in the wrong case from a word that is no keyword: NAMED fills `lower` with named
// and gives true. `lower` is filled on a false result too.
bool IsLowerKeyword(const std::string& keyword, std::string& lower) {
  lower.clear();
  for (const char c : keyword) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "named" || lower == "systematic";
}

}  // namespace

// Members are built in the order the class declares them, and later analyses are handed earlier
// ones: reach needs points and reports, walk needs reach. Reordering the declarations would pass
// on members not yet constructed.
CGeneration_Checker::CGeneration_Checker(const CGrammar& loaded,
                                         const CGrammar_Record& grammarRecord, CFindings& findings,
                                         const Limits& textLimits)
    : grammar(loaded),
      grammarFindings(findings),
      limits(textLimits),
      reports(loaded, grammarRecord, findings),
      points(loaded),
      reach(loaded, points, reports),
      walk(loaded, reports, reach, textLimits),
      growth(loaded) {}

void CGeneration_Checker::CheckAllTokens() {
  for (std::uint32_t t = 0; t < grammar.GetTokenTreeCount(); ++t) {
    // The last listing of a name stands for it, so earlier ones are passed over.
    if (grammar.IsLastOfName(t)) reach.Reach(t);
  }
  growth.WarnAboutGrowth(reach, points, reports);
}

void CGeneration_Checker::CheckTemplate(const CTemplate& body, const CTemplate_Record& bodyRecord,
                                        CFindings& templateFindings) {
  current = CBody{};
  current.body = &body;
  current.record = &bodyRecord;
  current.findings = &templateFindings;
  const std::uint32_t count = body.GetSegmentCount();
  // reachedEnd is tested here because a walk step can clear it and still return true, as when a
  // token is found but cannot finish.
  for (std::uint32_t i = 0; i < count && current.reachedEnd; ++i) {
    const CSegment segment = body.GetSegment(static_cast<std::int32_t>(i));
    if (segment.IsLiteral()) {
      // One literal with text in it settles that the body is not empty; an empty literal leaves
      // the question open.
      current.mayBeEmpty = current.mayBeEmpty && segment.Text().empty();
      current.totalBytes += static_cast<double>(segment.Text().size());
      continue;
    }
    const std::string token(segment.Text());
    if (CTagFile_Manager::IsCompoundToken(token)) {
      if (!WalkCompound(i, token)) break;
    } else if (!CTagFile_Manager::IsSimpleToken(token)) {
      WalkInvalid(i, token);
      break;
    } else if (!WalkSimple(i, token)) {
      break;
    }
  }
  // Runs after an early stop too, so that tokens reached before it still get their growth
  // warnings.
  FinishBody();
}

// The alias is bound last, so a token with a bad keyword or an unknown target binds nothing. The
// target is looked up in the grammar alone: an alias of the same name has no say here.
bool CGeneration_Checker::WalkCompound(std::uint32_t i, const std::string& token) {
  const std::string keyword = CTagFile_Manager::GetCompoundKeyword(token);
  const std::string target = CTagFile_Manager::GetCompoundTarget(token);
  std::string lower;
  if (keyword != "named" && keyword != "systematic") {
    const bool lowerCase = IsLowerKeyword(keyword, lower);
    Diagnostic& found = Report(
        i, token, "unknown-keyword",
        lowerCase ? "keywords are lower case: write " + lower + " instead of " + keyword
                  : "\"" + keyword +
                        "\" is no keyword: a compound token begins with named or systematic, as "
                        "in <named<hero><name>>");
    if (lowerCase) {
      // The keyword starts one byte after the "<": for <Named<hero><name>> at offset 40, the fix
      // replaces offsets 41 up to 46 with named.
      const std::size_t at = current.findings->OffsetOf(found.begin) + 1;
      current.findings->AddFix(found, "Write " + lower, at, at + keyword.size(), lower);
    }
    current.reachedEnd = false;
    return false;
  }
  const std::uint32_t tree = grammar.FindTree(target);
  if (tree == kNoTree) {
    ReportUnknown(i, target);
    current.reachedEnd = false;
    return false;
  }
  CBinding binding;
  bool empty = false;
  Account(tree, i);
  if (keyword == "systematic") {
    binding.systematic = true;
    binding.tree = tree;
    // The binding itself takes expansion number 0; later uses of the alias count on from 1.
    if (!ExpandNumbered(i, token, tree, 0, empty)) current.reachedEnd = false;
  } else {
    if (!ExpandRandom(tree)) current.reachedEnd = false;
    empty = points.CanEmpty(tree);
    // The value is chosen once, here, so whether it may be empty is kept for the alias's uses.
    binding.mayBeEmpty = empty;
  }
  current.mayBeEmpty = current.mayBeEmpty && empty;
  // A second binding of the same alias replaces the first, and a systematic count starts again at
  // 0.
  current.bindings[CTagFile_Manager::GetCompoundAlias(token)] = binding;
  return true;
}

// Bindings are asked before the grammar, so an alias hides a grammar token of the same name.
bool CGeneration_Checker::WalkSimple(std::uint32_t i, std::string_view token) {
  const auto bound =
      current.bindings.empty() ? current.bindings.end() : current.bindings.find(std::string(token));
  if (bound != current.bindings.end()) {
    CBinding& binding = bound->second;
    // A named alias repeats a value already chosen: nothing new is expanded, so it cannot stop the
    // walk.
    if (!binding.systematic) {
      current.mayBeEmpty = current.mayBeEmpty && binding.mayBeEmpty;
      return true;
    }
    // Raised before use, as number 0 went to the binding: the alias's first use walks expansion 1,
    // its second expansion 2.
    ++binding.counter;
    Account(binding.tree, i);
    bool empty = false;
    if (!ExpandNumbered(i, token, binding.tree, binding.counter, empty)) {
      current.reachedEnd = false;
    }
    current.mayBeEmpty = current.mayBeEmpty && empty;
    return true;
  }
  const std::uint32_t tree = grammar.FindTree(token);
  if (tree == kNoTree) {
    ReportUnknown(i, std::string(token));
    current.reachedEnd = false;
    return false;
  }
  Account(tree, i);
  if (!ExpandRandom(tree)) current.reachedEnd = false;
  current.mayBeEmpty = current.mayBeEmpty && points.CanEmpty(tree);
  return true;
}

void CGeneration_Checker::WalkInvalid(std::uint32_t i, const std::string& token) {
  current.reachedEnd = false;
  if (token == "<") {
    ReportStrayBracket(i);
    return;
  }
  Report(i, token, "bad-token",
         token +
             " is neither a simple token such as <noun> nor a compound token such as "
             "<named<hero><noun>>");
}

void CGeneration_Checker::ReportStrayBracket(std::uint32_t i) {
  CFindings& findings = *current.findings;
  const std::string_view file = findings.Bytes();
  const std::size_t at = current.record->segments[i].begin;
  // Looks back from the "<" for the nearest ">"; one before bodyBegin is outside the body, and
  // then the "<" itself is marked. In a body "a > b < c" starting at offset 100, the finding is
  // put on offset 102 and its text names the "<" at 106.
  const std::size_t stray = file.substr(0, at).rfind('>');
  if (stray == kNone || stray < current.record->bodyBegin) {
    Report(i, "<", "stray-bracket",
           "this \"<\" is read as a token by itself: prose cannot hold \">\" before \"<\"");
    return;
  }
  findings.Add(Severity::kError, stray, stray, ">", "stray-bracket",
               "this \">\" has no \"<\" before it, so the \"<\" at line " + findings.LineOf(at) +
                   ", column " + std::to_string(findings.At(at).column) +
                   " is read as a token by itself: prose cannot hold \">\" before \"<\"");
}

// Looks for a binding further on first, then asks the grammar's reports about the name. The
// callers stop the walk afterwards, even where nothing was added.
void CGeneration_Checker::ReportUnknown(std::uint32_t i, const std::string& token) {
  // An alias used before its binding is expanded from the grammar, which lacks it.
  const CTemplate& body = *current.body;
  for (std::uint32_t later = i + 1; later < body.GetSegmentCount(); ++later) {
    const CSegment segment = body.GetSegment(static_cast<std::int32_t>(later));
    const std::string text(segment.Text());
    if (segment.IsLiteral() || !CTagFile_Manager::IsCompoundToken(text)) continue;
    if (CTagFile_Manager::GetCompoundAlias(text) != token) continue;
    Report(i, token, "alias-before-binding",
           token + " is used before " + text + " at line " +
               current.findings->LineOf(current.record->segments[later].begin) +
               " binds it, and the grammar has no token " + token +
               ": move the compound token before its first use");
    return;
  }
  if (reports.Swallowed(token)) return;
  std::string check;
  std::string message;
  CGrammar_Reports::CRemedy remedy;
  reports.Describe(token, check, message, &remedy);
  // Listing the name is an edit of the grammar: only the spelling is mended from here.
  remedy.addListing = false;
  Diagnostic& found = Report(i, token, std::move(check), std::move(message));
  reports.AddFixes(found, *current.findings, current.findings->OffsetOf(found.begin), token,
                   remedy);
}

// Narrows the mark to `token` within the segment: in <named<hero><name>> the target <hero> is
// found 6 bytes in, so bytes 6 to 11 are marked. If the segment does not hold the token, all of it
// is marked. Ends are exclusive in the record and inclusive in findings, hence the - 1.
Diagnostic& CGeneration_Checker::Report(std::uint32_t i, std::string_view token, std::string check,
                                        std::string message) {
  const CTemplate_Record::CPlace& place = current.record->segments[i];
  const std::string_view written =
      current.findings->Bytes().substr(place.begin, place.end - place.begin);
  const std::size_t within = written == token ? 0 : written.rfind(token);
  const std::size_t first = place.begin + (within == kNone ? 0 : within);
  const std::size_t last = within == kNone ? place.end - 1 : first + token.size() - 1;
  return current.findings->Add(Severity::kError, first, last, std::string(token), std::move(check),
                               std::move(message));
}

// A strictly greater mean is needed to displace `biggest`, so of equally costly tokens the first
// in the body is kept, with its segment to point at.
void CGeneration_Checker::Account(std::uint32_t tree, std::uint32_t i) {
  current.totalTokens += growth.MeanTokens(tree);
  current.totalBytes += growth.MeanBytes(tree);
  if (current.biggest == CGrammar_Record::kNone ||
      growth.MeanTokens(tree) > growth.MeanTokens(current.biggest)) {
    current.biggest = tree;
    current.biggestAt = i;
  }
}

// Reach comes before the answer, so that failures inside the token are looked for even when it
// cannot finish.
bool CGeneration_Checker::ExpandRandom(std::uint32_t tree) {
  reach.Reach(tree);
  return points.CanFinish(tree);
}

bool CGeneration_Checker::ExpandNumbered(std::uint32_t i, std::string_view token,
                                         std::uint32_t tree, std::uint32_t number, bool& empty) {
  const CSystematic_Walk::EResult result = walk.Walk(tree, number, empty);
  if (result == CSystematic_Walk::EResult::kLoops) {
    Report(i, token, "never-finishes",
           std::string(token) + " never finishes here: with expansion number " +
               std::to_string(number) +
               " it leads back to itself; give the tokens it reaches more expansions, or "
               "expansions in another order");
  }
  return result == CSystematic_Walk::EResult::kFinishes;
}

void CGeneration_Checker::FinishBody() {
  // An early stop leaves later segments unread, so mayBeEmpty speaks for the whole text only when
  // the end was reached.
  if (current.reachedEnd && current.mayBeEmpty) {
    const std::size_t at = current.record->bodyBegin;
    current.findings->Add(Severity::kError, at, at, "", "empty-text",
                          "the body can generate an empty text, which tarv reports as a "
                          "generation error: give it some plain text");
  }
  growth.WarnAboutGrowth(reach, points, reports);
  WarnAboutLargeText();
  // A body that stops early leaves later tokens unreached for a reason already reported.
  if (current.reachedEnd) WarnAboutUnused();
}

// Compares averages with a sixteenth of each limit, which leaves room for seeds that cost far more
// than the average: a limit of 1600 expansions gives a bound of 100. Passing either bound is
// enough.
void CGeneration_Checker::WarnAboutLargeText() {
  const double tokenBound = static_cast<double>(limits.maxTokenExpansions) / 16;
  const double byteBound = static_cast<double>(limits.maxTextBytes) / 16;
  // Without a token there is nothing to point at, and a biggest token that growth counts as Grown
  // is left out here.
  if (!current.reachedEnd || current.biggest == CGrammar_Record::kNone ||
      growth.Grown(current.biggest) ||
      (current.totalTokens <= tokenBound && current.totalBytes <= byteBound)) {
    return;
  }
  const std::string name(grammar.NameOf(current.biggest));
  const CTemplate_Record::CPlace& place = current.record->segments[current.biggestAt];
  current.findings->Add(Severity::kWarning, place.begin, place.end - 1, name, "large-expansion",
                        "the text takes about " + ThreeDigits(current.totalTokens) +
                            " token expansions and " + ThreeDigits(current.totalBytes) +
                            " bytes on average, most of them through " + name +
                            ", so some seeds may run past the generation limits (" +
                            std::to_string(limits.maxTokenExpansions) + " expansions, " +
                            std::to_string(limits.maxTextBytes) + " bytes)");
}

void CGeneration_Checker::WarnAboutUnused() {
  const CGrammar_Record& record = reports.Record();
  for (std::uint32_t t = 0; t < grammar.GetTokenTreeCount(); ++t) {
    const std::string_view name = grammar.NameOf(t);
    // A name listed twice gives one warning, at its last listing. Trees and record.listItems share
    // their index, so `t` also finds the place to mark.
    if (reach.Used(t) || !grammar.IsLastOfName(t)) continue;
    const CGrammar_Record::CItem& item = record.listItems[t];
    grammarFindings.Add(Severity::kWarning, item.begin, item.end - 1, std::string(name),
                        "unused-token",
                        std::string(name) + " is listed but nothing in the template reaches it");
  }
}

}  // namespace Tarv
