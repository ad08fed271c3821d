// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Tarv {

class CGrammar;

// Which tokens of a loaded grammar can finish, can fail, or can give an empty text under
// some choice of expansions, read from the compiled links:
//   an expansion finishes when every token in it can finish, and is empty when it also
//   holds no literal text and every token in it can be empty;
//   it fails when, reading its tokens in order up to the first that cannot finish, one is
//   missing from the grammar or can fail; a token with no expansions fails.
// The three are least fixed points, found by passing each change along the uses of the
// token that changed: every use is looked at a bounded number of times, so the cost is
// linear in the grammar's segments.
class CFixed_Points {
 public:
  explicit CFixed_Points(const CGrammar& grammar);

  bool CanFinish(std::uint32_t tree) const { return canFinish[group[tree]] != 0; }
  bool CanFail(std::uint32_t tree) const { return canFail[group[tree]] != 0; }
  bool CanEmpty(std::uint32_t tree) const { return canEmpty[group[tree]] != 0; }

 private:
  static constexpr std::uint32_t kMissing = UINT32_MAX;
  struct CUse {
    std::uint32_t expansion;
    std::uint32_t position;  // among the expansion's tokens
  };

  void ReadGrammar(const CGrammar& grammar);
  void Start();
  void Propagate();
  void SetFinish(std::uint32_t group);
  void SetFail(std::uint32_t group);
  void SetEmpty(std::uint32_t group);
  // Moves the expansion's first unfinished token on, failing it at a token that fails.
  void Advance(std::uint32_t expansion);
  void ExpansionFinished(std::uint32_t expansion);

  // Trees that share their expansions (listings of one name) form one group.
  std::vector<std::uint32_t> group;
  std::vector<std::uint32_t> ownerOf;     // per expansion: its group
  std::vector<std::uint32_t> firstToken;  // per expansion: into `tokens`; one more at the end
  std::vector<std::uint32_t> tokens;      // the group each token names, or kMissing
  std::vector<std::uint8_t> hasLiteral;   // per expansion
  std::vector<std::uint32_t> firstUse;    // per group: into `uses`; one more at the end
  std::vector<CUse> uses;                 // where each group is named
  std::vector<std::uint32_t> unfinished;  // per expansion: tokens that cannot finish yet
  std::vector<std::uint32_t> unemptied;   // ... that cannot be empty yet
  std::vector<std::uint32_t> frontier;    // ... position of the first that cannot finish
  std::vector<std::uint8_t> canFinish, canFail, canEmpty;  // per group
  // Changes still to pass on: a group and which of the three it gained.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> pending;
};

}  // namespace Tarv
