// SPDX-License-Identifier: MIT
#include "check/CReachability.h"

#include "check/CFixed_Points.h"
#include "check/CGrammar_Reports.h"
#include "grammar/CGrammar.h"

namespace Tarv {

// Walks the grammar depth first from a root, with an explicit pending list in place of recursion,
// so deep nesting cannot exhaust the call stack. Reach marks a token and Expand queues the tokens
// its expansions link to. The marks last between calls, so a later root skips what an earlier one
// already covered.
CReachability::CReachability(const CGrammar& loaded, const CFixed_Points& fixedPoints,
                             CGrammar_Reports& grammarReports)
    : grammar(loaded),
      points(fixedPoints),
      reports(grammarReports),
      reached(loaded.GetTokenTreeCount(), 0),
      used(loaded.GetTokenTreeCount(), 0) {}

void CReachability::Reach(std::uint32_t root) {
  std::vector<std::uint32_t> pending = {root};
  while (!pending.empty()) {
    const std::uint32_t tree = pending.back();
    pending.pop_back();
    // Expand queues links without looking at the marks, so a token can be pending twice; this test
    // drops repeats and ends cycles.
    if (reached[tree] != 0) continue;
    reached[tree] = 1;
    used[tree] = 1;
    Expand(tree, pending);
  }
}

void CReachability::Expand(std::uint32_t tree, std::vector<std::uint32_t>& pending) {
  const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
  if (entry.expansionCount == 0) {
    reports.Empty(tree);
    return;
  }
  if (!points.CanFinish(tree) && !points.CanFail(tree)) reports.NeverFinishes(tree);
  for (std::uint32_t e = 0; e < entry.expansionCount; ++e) {
    const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(entry.firstExpansion + e);
    for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
      const std::uint32_t index = expansion.firstSegment + s;
      const CSegment_Entry& segment = grammar.Segment(index);
      if (segment.link == CSegment_Entry::kLiteral) continue;
      if (!segment.IsLinked()) {
        reports.Unknown(index);
        break;
      }
      pending.push_back(segment.link);
      // The link was queued first, so in "<a> <b>" with an <a> that cannot finish, <a> is still
      // visited but <b> is not.
      if (!points.CanFinish(segment.link)) break;
    }
  }
}

}  // namespace Tarv
