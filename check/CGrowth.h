// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Tarv {

class CFixed_Points;
class CGrammar;
class CGrammar_Reports;
class CReachability;

// How large a random expansion of each token is on average, and which recursions grow.
// Both work on the strongly connected parts of the graph of uses (found once each, in
// linear time): the mean sizes part by part from the tokens that use no other, iterating
// within a recursive part up to a fixed number of rounds; the growth of each recursive
// part by power iteration on its mean uses, also a fixed number of rounds. So both are
// linear in the grammar's segments.
class CGrowth {
 public:
  explicit CGrowth(const CGrammar& grammar);

  // Expected tokens expanded and bytes written by one random expansion of `tree`; a
  // recursion that grows never settles, and ends at 1e30.
  double MeanTokens(std::uint32_t tree) const { return meanTokens[tree]; }
  double MeanBytes(std::uint32_t tree) const { return meanBytes[tree]; }

  // Warns at each reached token of a recursion that on average makes at least one more
  // copy of itself, so that some seeds run past the generation limits.
  void WarnAboutGrowth(const CReachability& reach, const CFixed_Points& points,
                       CGrammar_Reports& reports);
  bool Grown(std::uint32_t tree) const { return !grown.empty() && grown[tree] != 0; }

 private:
  // A graph of tokens: the edges of node n are [first[n], first[n + 1]) of `to` and `weight`.
  struct CGraph {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> to;
    std::vector<double> weight;
  };
  // For each node, its strongly connected part, numbered so that a part uses only parts
  // numbered below it.
  static std::vector<std::uint32_t> Parts(const CGraph& graph, std::uint32_t& partCount);
  // The members of each part, part by part: part p is [first[p], first[p + 1]) of `nodes`.
  struct CMembers {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> nodes;
    std::span<const std::uint32_t> Of(std::uint32_t p) const {
      return {nodes.data() + first[p], first[p + 1] - first[p]};
    }
  };
  static CMembers Members(const std::vector<std::uint32_t>& part, std::uint32_t partCount);
  void MeanSizes(std::span<const std::uint32_t> members);
  // Sets `usesItself` when one of the tree's expansions uses the tree itself.
  bool UpdateMeanSize(std::uint32_t tree, bool& usesItself);
  // The mean uses of each token of `reach` by one expansion of another, or of every token.
  CGraph MeanUses(const CReachability* reach, const CFixed_Points* points) const;
  // `local` is scratch of one entry per token, for the members' places in their part.
  double GrowthRate(const CGraph& uses, std::span<const std::uint32_t> members,
                    const std::vector<std::uint32_t>& part,
                    std::vector<std::uint32_t>& local) const;

  const CGrammar& grammar;
  std::vector<double> meanTokens;
  std::vector<double> meanBytes;
  std::vector<std::uint8_t> grown;
};

}  // namespace Tarv
