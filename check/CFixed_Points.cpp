// SPDX-License-Identifier: MIT
#include "check/CFixed_Points.h"

#include <algorithm>
#include <utility>

#include "grammar/CGrammar.h"

namespace Tarv {

namespace {

// What a group has newly gained, as an entry in `pending` tells it to the group's uses.
enum EGained : std::uint8_t { kFinish, kFail, kEmpty };

}  // namespace

// Computes three least fixed points over the token groups: which can finish, which can fail and
// which can come out empty. ReadGrammar flattens the grammar into index tables, Start sets the
// facts that need no other token, and Propagate carries each new fact to the expansions that use
// the group. Answers are set only at a group's first listing, so `group` is kept to find them.
CFixed_Points::CFixed_Points(const CGrammar& grammar) {
  ReadGrammar(grammar);
  Start();
  Propagate();
  // Only the three answers are asked for from here on.
  for (auto* scratch :
       {&ownerOf, &firstToken, &tokens, &firstUse, &unfinished, &unemptied, &frontier}) {
    // Swapping with a new vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint32_t>().swap(*scratch);
  }
  std::vector<CUse>().swap(uses);
  std::vector<std::uint8_t>().swap(hasLiteral);
}

void CFixed_Points::ReadGrammar(const CGrammar& grammar) {
  const std::uint32_t treeCount = grammar.GetTokenTreeCount();
  group.resize(treeCount);
  std::uint32_t expansionEnd = 0;
  for (std::uint32_t t = 0; t < treeCount; ++t) {
    const CGrammar::CTree_Entry& tree = grammar.Tree(t);
    if (tree.expansionCount != 0) {
      expansionEnd = std::max(expansionEnd, tree.firstExpansion + tree.expansionCount);
    }
  }
  ownerOf.assign(expansionEnd, kMissing);
  for (std::uint32_t t = 0; t < treeCount; ++t) {
    const CGrammar::CTree_Entry& tree = grammar.Tree(t);
    group[t] = t;
    if (tree.expansionCount == 0) continue;
    // Listings of one name share one range of expansions, and so one group.
    if (ownerOf[tree.firstExpansion] != kMissing) {
      group[t] = ownerOf[tree.firstExpansion];
      continue;
    }
    for (std::uint32_t e = 0; e < tree.expansionCount; ++e) ownerOf[tree.firstExpansion + e] = t;
  }
  const auto expansionCount = static_cast<std::uint32_t>(ownerOf.size());
  firstToken.assign(expansionCount + 1, 0);
  hasLiteral.assign(expansionCount, 0);
  std::vector<std::uint32_t> useCount(treeCount + 1, 0);
  for (std::uint32_t e = 0; e < expansionCount; ++e) {
    // Set before the skip below, so that an expansion without an owner still gets an empty range
    // and the one before it ends in the right place.
    firstToken[e] = static_cast<std::uint32_t>(tokens.size());
    if (ownerOf[e] == kMissing) continue;
    const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(e);
    for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
      const CSegment_Entry& segment = grammar.Segment(expansion.firstSegment + s);
      if (segment.link == CSegment_Entry::kLiteral) {
        // A literal of length 0 leaves the expansion able to come out empty.
        hasLiteral[e] = hasLiteral[e] != 0 || segment.length != 0 ? 1 : 0;
      } else if (segment.IsLinked()) {
        tokens.push_back(group[segment.link]);
        ++useCount[group[segment.link]];
      } else {
        // A token with no link keeps its position but gets no use, so nothing ever counts it as
        // finished.
        tokens.push_back(kMissing);
      }
    }
  }
  firstToken[expansionCount] = static_cast<std::uint32_t>(tokens.size());
  firstUse.assign(treeCount + 1, 0);
  // Running sums turn counts into ranges: counts {2, 0, 1} give starts {0, 2, 2, 3}, and group 2
  // owns uses[2].
  for (std::uint32_t g = 0; g < treeCount; ++g) firstUse[g + 1] = firstUse[g] + useCount[g];
  uses.resize(firstUse[treeCount]);
  std::vector<std::uint32_t> filled(firstUse.begin(), firstUse.end() - 1);
  for (std::uint32_t e = 0; e < expansionCount; ++e) {
    for (std::uint32_t k = firstToken[e]; k < firstToken[e + 1]; ++k) {
      if (tokens[k] != kMissing) uses[filled[tokens[k]]++] = {e, k - firstToken[e]};
    }
  }
}

// Only queues facts. The counters start at the full number of tokens, even where a token is
// already known to finish, because Propagate takes off each use later.
void CFixed_Points::Start() {
  const auto treeCount = static_cast<std::uint32_t>(group.size());
  const auto expansionCount = static_cast<std::uint32_t>(ownerOf.size());
  canFinish.assign(treeCount, 0);
  canFail.assign(treeCount, 0);
  canEmpty.assign(treeCount, 0);
  unfinished.assign(expansionCount, 0);
  unemptied.assign(expansionCount, 0);
  frontier.assign(expansionCount, 0);
  std::vector<std::uint8_t> hasExpansions(treeCount, 0);
  for (std::uint32_t e = 0; e < expansionCount; ++e) {
    if (ownerOf[e] != kMissing) hasExpansions[ownerOf[e]] = 1;
  }
  for (std::uint32_t t = 0; t < treeCount; ++t) {
    // With nothing to expand to, the group fails and can never finish.
    if (group[t] == t && hasExpansions[t] == 0) SetFail(t);
  }
  for (std::uint32_t e = 0; e < expansionCount; ++e) {
    if (ownerOf[e] == kMissing) continue;
    unfinished[e] = firstToken[e + 1] - firstToken[e];
    unemptied[e] = unfinished[e];
    if (unfinished[e] == 0) ExpansionFinished(e);
    Advance(e);
  }
}

// Each fact is queued once per group, so each use lowers a counter at most once and the loop ends.
// A token used twice in an expansion has two uses and is taken off twice.
void CFixed_Points::Propagate() {
  while (!pending.empty()) {
    const auto [changed, gained] = pending.back();
    pending.pop_back();
    for (std::uint32_t u = firstUse[changed]; u < firstUse[changed + 1]; ++u) {
      const CUse use = uses[u];
      if (gained == kFinish) {
        if (--unfinished[use.expansion] == 0) ExpansionFinished(use.expansion);
        if (use.position == frontier[use.expansion]) Advance(use.expansion);
      } else if (gained == kEmpty) {
        // The stack may hand out a group's kEmpty before its kFinish. If tokens are still
        // unfinished, the later ExpansionFinished sees the lowered count.
        --unemptied[use.expansion];
        if (unfinished[use.expansion] == 0) ExpansionFinished(use.expansion);
      } else if (use.position <= frontier[use.expansion]) {
        SetFail(ownerOf[use.expansion]);
      }
    }
  }
}

// Moves the frontier to the first token not known to finish. In a row B C D where only B can
// finish it stops at 1, so a failure of C reaches the owner but one of D does not.
void CFixed_Points::Advance(std::uint32_t expansion) {
  const std::uint32_t begin = firstToken[expansion];
  const std::uint32_t count = firstToken[expansion + 1] - begin;
  std::uint32_t& at = frontier[expansion];
  while (at < count) {
    const std::uint32_t named = tokens[begin + at];
    // Checked before the stop below, since a token may both fail and finish.
    if (named == kMissing || canFail[named] != 0) SetFail(ownerOf[expansion]);
    if (named == kMissing || canFinish[named] == 0) return;
    ++at;
  }
}

// May run again for the same expansion when a token turns out to be emptiable; the setters ignore
// what is already known.
void CFixed_Points::ExpansionFinished(std::uint32_t expansion) {
  SetFinish(ownerOf[expansion]);
  if (unemptied[expansion] == 0 && hasLiteral[expansion] == 0) SetEmpty(ownerOf[expansion]);
}

// The flag goes up before the entry is handled, so Advance may already pass this group while
// `unfinished` still counts it.
void CFixed_Points::SetFinish(std::uint32_t g) {
  if (canFinish[g] != 0) return;
  canFinish[g] = 1;
  pending.emplace_back(g, kFinish);
}

void CFixed_Points::SetFail(std::uint32_t g) {
  if (canFail[g] != 0) return;
  canFail[g] = 1;
  pending.emplace_back(g, kFail);
}

void CFixed_Points::SetEmpty(std::uint32_t g) {
  if (canEmpty[g] != 0) return;
  canEmpty[g] = 1;
  pending.emplace_back(g, kEmpty);
}

}  // namespace Tarv
