// SPDX-License-Identifier: MIT
#include "check/CGrowth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "check/CFixed_Points.h"
#include "check/CGrammar_Reports.h"
#include "check/CReachability.h"
#include "grammar/CGrammar.h"

namespace Tarv {

namespace {

// Estimates how large each token's expansion is on average, and warns about recursion that on
// average does not shrink. Both jobs turn the grammar into a weighted graph of mean uses, split it
// into parts whose tokens reach each other, and group the tokens by part. The constructor does
// this for the whole grammar and fills the mean sizes in part order, because a part reads the
// sizes of the parts it uses. WarnAboutGrowth builds its own graph, limited to tokens that are
// reached and can finish, and computes one growth rate for each part. The cap keeps sizes finite
// where recursion diverges.
constexpr double kCap = 1e30;
constexpr std::uint32_t kUnnumbered = UINT32_MAX;

std::string ThreeDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

CGrowth::CGrowth(const CGrammar& loaded)
    : grammar(loaded),
      meanTokens(loaded.GetTokenTreeCount(), 0.0),
      meanBytes(loaded.GetTokenTreeCount(), 0.0) {
  const CGraph uses = MeanUses(nullptr, nullptr);
  std::uint32_t partCount = 0;
  const std::vector<std::uint32_t> part = Parts(uses, partCount);
  const CMembers members = Members(part, partCount);
  for (std::uint32_t p = 0; p < partCount; ++p) MeanSizes(members.Of(p));
}

// Edges of tree t lie in `to` and `weight` from first[t] up to first[t + 1]. Each expansion counts
// as equally likely: with two expansions, one using B twice and the other once, the edge to B
// weighs 0.5 * 3 = 1.5. Pass both pointers or neither, as `points` is used whenever `reach` is
// set.
CGrowth::CGraph CGrowth::MeanUses(const CReachability* reach, const CFixed_Points* points) const {
  CGraph graph;
  const std::uint32_t count = grammar.GetTokenTreeCount();
  graph.first.assign(count + 1, 0);
  std::vector<std::pair<std::uint32_t, double>> edges;
  for (std::uint32_t t = 0; t < count; ++t) {
    // Set before the skip below, so a tree that is not followed still gets a valid, empty range.
    graph.first[t] = static_cast<std::uint32_t>(graph.to.size());
    const CGrammar::CTree_Entry& tree = grammar.Tree(t);
    const bool followed = reach == nullptr || (reach->Reached(t) && points->CanFinish(t));
    if (tree.expansionCount == 0 || !followed) continue;
    const double share = 1.0 / static_cast<double>(tree.expansionCount);
    edges.clear();
    for (std::uint32_t e = 0; e < tree.expansionCount; ++e) {
      const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(tree.firstExpansion + e);
      for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
        const CSegment_Entry& segment = grammar.Segment(expansion.firstSegment + s);
        if (segment.IsLinked()) edges.emplace_back(segment.link, share);
      }
    }
    // Sorting brings uses of the same token together, so the loop below can merge them by looking
    // at the last edge alone.
    std::sort(edges.begin(), edges.end());
    for (const auto& [to, weight] : edges) {
      // The first test makes sure this tree has already added an edge; without it, a use could be
      // merged into the last edge of the previous tree.
      if (graph.first[t] < graph.to.size() && graph.to.back() == to) {
        graph.weight.back() += weight;
      } else {
        graph.to.push_back(to);
        graph.weight.push_back(weight);
      }
    }
  }
  graph.first[count] = static_cast<std::uint32_t>(graph.to.size());
  return graph;
}

// Tarjan's algorithm with an explicit stack: a part is numbered once every part it uses is.
std::vector<std::uint32_t> CGrowth::Parts(const CGraph& graph, std::uint32_t& partCount) {
  const auto count = static_cast<std::uint32_t>(graph.first.size() - 1);
  std::vector<std::uint32_t> part(count, kUnnumbered);
  std::vector<std::uint32_t> index(count, kUnnumbered);
  std::vector<std::uint32_t> low(count, 0);
  std::vector<std::uint32_t> open;  // nodes whose part is not numbered yet
  std::vector<std::pair<std::uint32_t, std::uint32_t>> calls;  // node, next edge
  std::uint32_t visited = 0;
  partCount = 0;
  for (std::uint32_t start = 0; start < count; ++start) {
    if (index[start] != kUnnumbered) continue;
    calls.emplace_back(start, graph.first[start]);
    index[start] = low[start] = visited++;
    open.push_back(start);
    while (!calls.empty()) {
      // These are references into `calls`, and the emplace_back below may move its storage. The
      // edge is therefore advanced first, and neither reference is touched after the push.
      auto& [node, edge] = calls.back();
      if (edge < graph.first[node + 1]) {
        const std::uint32_t next = graph.to[edge++];
        if (index[next] == kUnnumbered) {
          index[next] = low[next] = visited++;
          open.push_back(next);
          // A node visited but not yet numbered is still on `open`, so it can belong to the
          // current part. Nodes in finished parts are ignored.
          calls.emplace_back(next, graph.first[next]);
        } else if (part[next] == kUnnumbered) {
          low[node] = std::min(low[node], index[next]);
        }
        continue;
      }
      const std::uint32_t done = node;
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // Equality means that nothing reached from this node leads back to an earlier open one, so
      // it and the nodes above it on `open` form a part. For A using B, and B using A and C, C
      // becomes part 0, and A and B part 1.
      if (low[done] != index[done]) continue;
      std::uint32_t member = 0;
      do {
        member = open.back();
        open.pop_back();
        part[member] = partCount;
      } while (member != done);
      ++partCount;
    }
  }
  return part;
}

// A counting sort that keeps trees in ascending order within a part. For part = {1, 0, 1} the
// counts sum up to first = {0, 1, 3}, and nodes becomes {1, 0, 2}: part 0 holds tree 1, part 1
// holds trees 0 and 2.
CGrowth::CMembers CGrowth::Members(const std::vector<std::uint32_t>& part,
                                   std::uint32_t partCount) {
  CMembers members;
  members.first.assign(partCount + 1, 0);
  for (const std::uint32_t p : part) ++members.first[p + 1];
  for (std::uint32_t p = 0; p < partCount; ++p) members.first[p + 1] += members.first[p];
  members.nodes.resize(part.size());
  // A separate copy serves as write positions, so that `first` keeps the bounds.
  std::vector<std::uint32_t> filled(members.first.begin(), members.first.end() - 1);
  for (std::uint32_t t = 0; t < part.size(); ++t) members.nodes[filled[part[t]]++] = t;
  return members;
}

void CGrowth::MeanSizes(std::span<const std::uint32_t> members) {
  // Parts come after the parts they use, whose sizes are final; within a recursive part
  // the sizes only grow, round by round, until they settle or reach the cap. A token alone
  // in its part that does not use itself is final at once.
  bool recursive = members.size() > 1;
  for (int round = 0; round < 200; ++round) {
    bool changed = false;
    // The call stands left of `||` so that it runs for each member even after one has changed. It
    // also sets `recursive` when a lone token uses itself.
    for (const std::uint32_t tree : members) changed = UpdateMeanSize(tree, recursive) || changed;
    if (!changed || !recursive) return;
  }
}

// Recomputes one tree from the current means, so later members of the same round see the new
// values. A token counts itself as 1: with one expansion of 2 literal bytes and another using a
// token of mean 1 token and 4 bytes, the result is 1.5 tokens and 3 bytes.
bool CGrowth::UpdateMeanSize(std::uint32_t t, bool& usesItself) {
  const CGrammar::CTree_Entry& tree = grammar.Tree(t);
  if (tree.expansionCount == 0) return false;
  double tokens = 0.0;
  double bytes = 0.0;
  for (std::uint32_t e = 0; e < tree.expansionCount; ++e) {
    const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(tree.firstExpansion + e);
    for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
      const CSegment_Entry& segment = grammar.Segment(expansion.firstSegment + s);
      if (segment.link == CSegment_Entry::kLiteral) {
        bytes += static_cast<double>(segment.length);
      } else if (segment.IsLinked()) {
        tokens += meanTokens[segment.link];
        bytes += meanBytes[segment.link];
        usesItself = usesItself || segment.link == t;
      }
    }
  }
  const double share = 1.0 / static_cast<double>(tree.expansionCount);
  tokens = std::min(kCap, 1.0 + tokens * share);
  bytes = std::min(kCap, bytes * share);
  // The relative tolerance ends the rounds once growth is negligible; from 0, any positive size
  // counts as a change.
  const bool changed = tokens > meanTokens[t] * (1 + 1e-9) || bytes > meanBytes[t] * (1 + 1e-9);
  meanTokens[t] = tokens;
  meanBytes[t] = bytes;
  return changed;
}

// `local` is scratch space with one slot for each tree. Only this part's slots are written, and
// only they are read, so the caller need not clear it between parts.
double CGrowth::GrowthRate(const CGraph& uses, std::span<const std::uint32_t> members,
                           const std::vector<std::uint32_t>& part,
                           std::vector<std::uint32_t>& local) const {
  if (members.size() == 1) {
    // A token alone in its part grows by the mean uses of itself, if it uses itself at all.
    const std::uint32_t t = members.front();
    for (std::uint32_t edge = uses.first[t]; edge < uses.first[t + 1]; ++edge) {
      if (uses.to[edge] == t) return uses.weight[edge];
    }
    return 0.0;
  }
  // Power iteration on (M + I) / 2, which has the same leading vector and no period.
  for (std::uint32_t i = 0; i < members.size(); ++i) local[members[i]] = i;
  std::vector<double> x(members.size(), 1.0);
  std::vector<double> y(members.size(), 0.0);
  double low = 0.0;
  double high = 0.0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    low = INFINITY;
    high = 0.0;
    double largest = 0.0;
    for (std::uint32_t i = 0; i < members.size(); ++i) {
      const std::uint32_t t = members[i];
      double sum = 0.0;
      for (std::uint32_t edge = uses.first[t]; edge < uses.first[t + 1]; ++edge) {
        if (part[uses.to[edge]] == part[t]) sum += uses.weight[edge] * x[local[uses.to[edge]]];
      }
      // The smallest and largest ratios bracket the growth rate, so the loop can stop when they
      // meet. With A using B at weight 2 and B using A at 0.5, the first round gives 0.5 and 2, x
      // becomes {1, 0.5}, and the second round gives 1 for both.
      low = std::min(low, sum / x[i]);
      high = std::max(high, sum / x[i]);
      y[i] = (sum + x[i]) / 2;
      largest = std::max(largest, y[i]);
    }
    // Scaling the largest entry to 1 prevents overflow. Entries stay positive because y keeps half
    // of x, which the division above needs.
    for (std::uint32_t i = 0; i < members.size(); ++i) x[i] = y[i] / largest;
    if (high - low < 1e-9) break;
  }
  return (low + high) / 2;
}

void CGrowth::WarnAboutGrowth(const CReachability& reach, const CFixed_Points& points,
                              CGrammar_Reports& reports) {
  const CGraph uses = MeanUses(&reach, &points);
  std::uint32_t partCount = 0;
  const std::vector<std::uint32_t> part = Parts(uses, partCount);
  grown.assign(part.size(), 0);
  std::vector<std::uint32_t> local(part.size(), kUnnumbered);  // a member's place in its part
  const CMembers parts = Members(part, partCount);
  for (std::uint32_t p = 0; p < partCount; ++p) {
    const std::span<const std::uint32_t> members = parts.Of(p);
    const std::uint32_t first = members.front();
    // Checking one member is enough: a tree that is not reached or cannot finish has no edges in
    // this graph, so it is alone in its part.
    if (!reach.Reached(first) || !points.CanFinish(first)) continue;
    const double rate = GrowthRate(uses, members, part, local);
    // The margin lets a true rate of 1, computed slightly low, still count as growing.
    if (rate < 1.0 - 1e-6) continue;
    // Each member is named: a run may cycle through some of them and never meet the others.
    for (const std::uint32_t member : members) {
      if (!reach.Reached(member)) continue;
      grown[member] = 1;
      const std::string name(reports.Name(member));
      const std::size_t at = reports.Heading(member);
      reports.Findings().Add(
          Severity::kWarning, at, at + name.size() - 1, name, "growing-recursion",
          name + " expands to its own recursion " + ThreeDigits(rate) +
              " times on average, so some seeds may run past the generation limits: give it "
              "more expansions that end in plain text");
    }
  }
}

}  // namespace Tarv
