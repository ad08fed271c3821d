// SPDX-License-Identifier: MIT
#include "check/CIgnored_Text.h"

#include <algorithm>
#include <string>

#include "check/COutline_Checker.h"

namespace Tarv {

namespace {

// Finds the gaps that a list of used spans leaves in a range of the file and adds a warning for a
// gap that holds more than blanks. Warn sorts its own copy of the spans by begin, then moves a
// cursor from the end of one span to the begin of the next. A gap whose text contains an item tag
// is passed over.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// An "<item>" left open is reported as such, and an item tag in another case as mistyped:
// the text of either is not commentary.
bool HoldsItemTag(std::string_view text) {
  bool holds = false;
  COutline_Checker::ForEachRun(text, 0, text.size(), [&](std::size_t at, std::size_t end) {
    const std::string_view run = text.substr(at, end - at + 1);
    holds = holds || run == "<item>" || COutline_Checker::IsItemTagInOtherCase(run);
  });
  return holds;
}

}  // namespace

void CIgnored_Text::Warn(CFindings& findings, std::size_t begin, std::size_t end,
                         std::vector<CSpan> used, std::string_view why) {
  const std::string_view file = findings.Bytes();
  if (begin == std::string_view::npos || end == std::string_view::npos || end > file.size()) return;
  std::sort(used.begin(), used.end(),
            [](const CSpan& a, const CSpan& b) { return a.begin < b.begin; });
  std::size_t from = begin;
  // The extra round at k == used.size() covers the tail behind the last span: with one span [5, 8)
  // in [0, 12), the gaps are [0, 5) and [8, 12).
  for (std::size_t k = 0; k <= used.size() && from < end; ++k) {
    const std::size_t to = k < used.size() ? std::min(used[k].begin, end) : end;
    std::size_t first = from;
    while (first < to && IsBlank(file[first])) ++first;
    if (first < to && !HoldsItemTag(file.substr(first, to - first))) {
      std::size_t last = first;
      while (last + 1 < to && file[last + 1] != '\n' && file[last + 1] != '\r') ++last;
      while (last > first && IsBlank(file[last])) --last;
      findings.Add(Severity::kWarning, first, last, "", "ignored-text",
                   "this text is ignored: " + std::string(why));
    }
    // The maximum keeps the cursor from moving back when spans overlap: after [2, 9), a span [3,
    // 5) leaves it at 9.
    if (k < used.size()) from = std::max(from, used[k].end);
  }
}

}  // namespace Tarv
