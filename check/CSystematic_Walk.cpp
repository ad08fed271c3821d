// SPDX-License-Identifier: MIT
#include "check/CSystematic_Walk.h"

#include "check/CGrammar_Reports.h"
#include "check/CReachability.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar.h"

namespace Tarv {

namespace {

// Deeper nesting than this is not followed; no hand-written grammar nests so.
constexpr int kMaxDepth = 4000;

}  // namespace

// The budget is shared by every walk of this object and never refilled. Stamps start at 0 and Walk
// raises its number before the first Step, so the first walk finds every token unseen.
CSystematic_Walk::CSystematic_Walk(const CGrammar& loaded, CGrammar_Reports& grammarReports,
                                   CReachability& reachability, const Limits& limits)
    : grammar(loaded),
      reports(grammarReports),
      reach(reachability),
      budget(limits.maxTokenExpansions),
      stamp(loaded.GetTokenTreeCount(), 0),
      state(loaded.GetTokenTreeCount(), kUnseen),
      empty(loaded.GetTokenTreeCount(), 0) {}

CSystematic_Walk::EResult CSystematic_Walk::Walk(std::uint32_t root, std::uint32_t number,
                                                 bool& isEmpty) {
  // A new number makes the older stamps stale at once, so the arrays need no clearing between
  // walks.
  ++walk;
  const EResult result = Step(root, number, 0);
  isEmpty = result == EResult::kFinishes && IsEmpty(root);
  return result;
}

CSystematic_Walk::EResult CSystematic_Walk::Stop(std::uint32_t tree, EResult result) {
  state[tree] = result == EResult::kFails ? kFailed : kLooped;
  return result;
}

CSystematic_Walk::EResult CSystematic_Walk::Step(std::uint32_t tree, std::uint32_t number,
                                                 int depth) {
  switch (State(tree)) {
    // The token is still open further up the recursion. The same number would choose the same
    // expansion again, so the path would repeat for ever.
    case kActive: return EResult::kLoops;
    case kFinished: return EResult::kFinishes;
    case kFailed: return EResult::kFails;
    case kLooped: return EResult::kLoops;
    case kUnseen: break;
  }
  // Giving up counts as finishing, so a bound alone is never reported as a failure. The token
  // stays unstamped, so IsEmpty is false for it and the text around it does not count as empty.
  if (depth > kMaxDepth || budget == 0) return EResult::kFinishes;
  --budget;
  reach.MarkUsed(tree);
  stamp[tree] = walk;
  empty[tree] = 0;
  const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
  if (entry.expansionCount == 0) {
    reports.Empty(tree);
    return Stop(tree, EResult::kFails);
  }
  // The token must be open before the recursion below, or a link back to it would not be seen as a
  // loop.
  state[tree] = kActive;
  const std::uint32_t chosen =
      entry.firstExpansion + CText_Generator::NumberedExpansion(entry.expansionCount, number);
  const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(chosen);
  bool isEmpty = true;
  for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
    const std::uint32_t index = expansion.firstSegment + s;
    const CSegment_Entry& segment = grammar.Segment(index);
    if (segment.link == CSegment_Entry::kLiteral) {
      isEmpty = isEmpty && segment.length == 0;
      continue;
    }
    if (!segment.IsLinked()) {
      reports.Unknown(index);
      return Stop(tree, EResult::kFails);
    }
    const EResult inner = Step(segment.link, number, depth + 1);
    // The first token inside that does not finish settles the result for each token open above it,
    // and the segments after it are neither walked nor marked used.
    if (inner != EResult::kFinishes) return Stop(tree, inner);
    isEmpty = isEmpty && IsEmpty(segment.link);
  }
  state[tree] = kFinished;
  empty[tree] = isEmpty ? 1 : 0;
  return EResult::kFinishes;
}

}  // namespace Tarv
