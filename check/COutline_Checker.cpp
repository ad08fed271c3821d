// SPDX-License-Identifier: MIT
#include "check/COutline_Checker.h"

#include <algorithm>
#include <string>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

// Turns the outline findings that validation recorded into errors with a place and a hint, and
// holds the tag and bracket helpers that other checks share. Check takes the tags pair by pair and
// then compares the brackets of the body. Both steps look up places in the recorded outline
// through Find, and Element turns two such places into the range between them. When a closing tag
// is missing, the closing runs of the file are compared with it by edit distance to find a likely
// typo.
bool IsOutlineTag(std::string_view text, const std::vector<std::string_view>& pairs) {
  return std::find(pairs.begin(), pairs.end(), text) != pairs.end();
}

// A closing tag that is not one of the outline's and lies within two edits of `wanted`.
std::size_t NearestMistyped(std::string_view file, std::string_view wanted,
                            const std::vector<std::string_view>& pairs) {
  std::size_t best = std::string_view::npos;
  // Starting at 3 with a strict comparison accepts distances up to 2, and of several equally near
  // runs the earliest is kept.
  std::size_t bestDistance = 3;
  for (const std::size_t at : COutline_Checker::ClosingRuns(file)) {
    // This search cannot fail: ClosingRuns returns just those offsets whose next bracket is a ">".
    const std::size_t end = file.find('>', at);
    const std::string_view run = file.substr(at, end - at + 1);
    if (IsOutlineTag(run, pairs)) continue;
    const std::size_t distance = COutline_Checker::Distance(run, wanted);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = at;
    }
  }
  return best;
}

constexpr std::size_t kNone = std::string_view::npos;

}  // namespace

// Keeps one row of the edit table instead of the whole: after round i, row[j] is the distance
// between the first i bytes of `a` and the first j bytes of `b`. Inserting, deleting and replacing
// a byte cost 1 each, so "<boby>" and "<body>" are 1 apart. The time is the product of the two
// lengths, hence its use on short texts.
std::size_t COutline_Checker::Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // `diagonal` carries the previous round's value for j - 1, which the row itself has already
    // overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string COutline_Checker::ClosingName(std::string_view name) {
  std::string closing(name);
  // Inserting at position 1 of an empty string would throw std::out_of_range, so an empty name
  // stays empty; "<head>" becomes "</head>".
  if (!closing.empty()) closing.insert(1, 1, '/');
  return closing;
}

std::string COutline_Checker::Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

bool COutline_Checker::IsItemTagInOtherCase(std::string_view run) {
  // "<item>" has 6 bytes and "</item>" 7, so a run of another length is refused before it is
  // copied.
  if (run.size() != 6 && run.size() != 7) return false;
  std::string lower(run);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return (lower == "<item>" || lower == "</item>") && run != "<item>" && run != "</item>";
}

std::vector<std::size_t> COutline_Checker::ClosingRuns(std::string_view file) {
  std::vector<std::size_t> runs;
  for (std::size_t at = file.find("</"); at != std::string_view::npos;
       at = file.find("</", at + 1)) {
    // A "<" met before the next ">" means that this run is not closed: in "</a</b>" the offset 0
    // is dropped and 3 is kept.
    const std::size_t bracket = file.find_first_of("<>", at + 2);
    if (bracket != std::string_view::npos && file[bracket] == '>') runs.push_back(at);
  }
  return runs;
}

COutline_Checker::CTag COutline_Checker::Find(const COutline& outline, std::string_view tag) {
  using EFinding = CTagFile_Manager::EFinding;
  // The first found, repeated or missing finding for the tag decides; other kinds are skipped and
  // the search goes on. A tag without such a finding counts as missing.
  for (const CTagFile_Manager::CFinding& finding : outline) {
    if (finding.tag != tag) continue;
    switch (finding.kind) {
      case EFinding::kTagFound: return {1, finding.offset, kNone};
      case EFinding::kTagRepeated: return {2, finding.first, finding.offset};
      case EFinding::kTagMissing: return {};
      default: break;  // the order finding of a pair names its opening tag too
    }
  }
  return {};
}

std::pair<std::size_t, std::size_t> COutline_Checker::Element(const COutline& outline,
                                                              std::string_view open,
                                                              std::string_view close) {
  const CTag opening = Find(outline, open);
  const CTag closing = Find(outline, close);
  // An empty element passes this test and gives begin == end, so callers that need text must also
  // test for that. For a repeated tag the first occurrence is used.
  if (opening.count == 0 || closing.count == 0 || closing.first < opening.first + open.size()) {
    return {kNone, kNone};
  }
  return {opening.first + open.size(), closing.first};
}

void COutline_Checker::Check(CFindings& findings, const COutline& outline,
                             const std::vector<std::string_view>& pairs) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    CheckPair(findings, outline, pairs[i], pairs[i + 1], pairs);
  }
  CheckBalance(findings, outline);
}

void COutline_Checker::CheckPair(CFindings& findings, const COutline& outline,
                                 std::string_view openTag, std::string_view closeTag,
                                 const std::vector<std::string_view>& pairs) {
  const std::string_view file = findings.Bytes();
  const CTag opens = Find(outline, openTag);
  const CTag closes = Find(outline, closeTag);
  const std::string open(openTag);
  const std::string close(closeTag);
  for (const CTag* places : {&opens, &closes}) {
    // `second` holds a place only when the count is 2, so it must not be read before this test.
    if (places->count < 2) continue;
    const std::string tag = places == &opens ? open : close;
    findings.Add(Severity::kError, places->second, places->second + tag.size() - 1, tag,
                 "duplicate-tag",
                 tag + " appears again here (first at line " + findings.LineOf(places->first) +
                     "); each outline tag may appear only once, so it cannot be used as a token");
  }
  if (opens.count == 0 && closes.count == 0) {
    findings.AddFile(Severity::kError, "missing-tag",
                     "the file has no " + open + " element: add " + open + "…" + close);
    return;
  }
  // At least one opening tag exists from here on, so opens.first is a real offset for the messages
  // below.
  if (closes.count == 0) {
    const std::size_t mistyped = NearestMistyped(file, closeTag, pairs);
    if (mistyped != std::string_view::npos) {
      const std::size_t end = file.find('>', mistyped);
      const std::string written(file.substr(mistyped, end - mistyped + 1));
      findings.Add(Severity::kError, mistyped, end, written, "mistyped-tag",
                   written + " closes nothing: did you mean " + close + ", which closes the " +
                       open + " at line " + findings.LineOf(opens.first) + "?");
    } else {
      findings.Add(Severity::kError, opens.first, opens.first + open.size() - 1, open,
                   "missing-tag", open + " is never closed: add " + close);
    }
    return;
  }
  if (opens.count == 0) {
    findings.Add(Severity::kError, closes.first, closes.first + close.size() - 1, close,
                 "missing-tag", close + " closes nothing: add " + open + " before it");
    return;
  }
  // With a repeated tag it is unclear which occurrences belong together, and the repeat is already
  // reported, so order and emptiness are judged only for a single pair.
  if (opens.count != 1 || closes.count != 1) return;
  // An opening "<body>" at offset 10 gives 16 here: a closing tag at 16 means an empty element,
  // one before 16 a wrong order.
  const std::size_t textBegin = opens.first + open.size();
  if (closes.first < textBegin) {
    findings.Add(Severity::kError, closes.first, closes.first + close.size() - 1, close,
                 "tag-order",
                 close + " comes before the " + open + " at line " + findings.LineOf(opens.first) +
                     " that it should close");
  } else if (closes.first == textBegin) {
    findings.Add(Severity::kError, opens.first, closes.first + close.size() - 1, open,
                 "empty-element",
                 "the " + open + " element is empty; it must hold at least one byte");
  }
}

void COutline_Checker::CheckBalance(CFindings& findings, const COutline& outline) {
  const std::string_view file = findings.Bytes();
  const auto [begin, close] = Element(outline, "<body>", "</body>");
  // A body that is missing, out of order or empty has no brackets to compare.
  if (begin == kNone || close <= begin) return;
  // Each ">" closes the nearest "<" still open; what is left unmatched is the stray bracket.
  std::vector<std::size_t> pending;
  std::size_t loneClose = std::string_view::npos;
  std::size_t closes = 0;
  std::size_t unmatchedCloses = 0;
  for (std::size_t i = begin; i < close; ++i) {
    if (file[i] == '<') {
      pending.push_back(i);
    } else if (file[i] == '>') {
      ++closes;
      if (pending.empty()) {
        ++unmatchedCloses;
        if (loneClose == std::string_view::npos) loneClose = i;
      } else {
        pending.pop_back();
      }
    }
  }
  const std::size_t gt = closes;
  // Matched pairs plus what is still pending give the number of "<": for "<a> < b" that is 1 - 0 +
  // 1 = 2, against one ">".
  const std::size_t lt = gt - unmatchedCloses + pending.size();
  // The rule is about equal counts, not nesting, so "> <" passes although neither bracket matches
  // the other.
  if (lt == gt) return;
  const std::string counts =
      " (the body holds " + std::to_string(lt) + " \"<\" and " + std::to_string(gt) + " \">\")";
  // Matched brackets were popped, so the front is the earliest "<" left open; in "<a> < b" it is
  // the second one.
  if (lt > gt && !pending.empty()) {
    findings.Add(
        Severity::kError, pending.front(), pending.front(), "<", "unbalanced-brackets",
        "this \"<\" is never closed by a \">\"" + counts + "; prose cannot hold a lone \"<\"");
  } else if (loneClose != std::string_view::npos) {
    findings.Add(Severity::kError, loneClose, loneClose, ">", "unbalanced-brackets",
                 "this \">\" closes no \"<\"" + counts + "; prose cannot hold a lone \">\"");
  } else {
    findings.Add(Severity::kError, begin, begin, "", "unbalanced-brackets",
                 "the body holds uneven numbers of brackets" + counts);
  }
}

void COutline_Checker::ExplainVersion(CFindings& findings, const COutline& outline) {
  const std::string_view file = findings.Bytes();
  const auto [begin, close] = Element(outline, "<tarv_version>", "</tarv_version>");
  if (begin == kNone || close <= begin) {
    findings.AddFile(Severity::kError, "version",
                     "the file needs the version element <tarv_version>1</tarv_version>");
    return;
  }
  const std::string_view text = file.substr(begin, close - begin);
  // The test above ensures at least one byte of text, so close - 1 is its last byte. The message
  // uses Shown, so that a line end inside the element becomes visible as \n.
  findings.Add(Severity::kError, begin, close - 1, std::string(text), "version",
               "version \"" + Shown(text) +
                   "\" is not accepted: the only version is 1, written exactly "
                   "<tarv_version>1</tarv_version>");
}

}  // namespace Tarv
