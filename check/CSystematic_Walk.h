// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;
class CGrammar_Reports;
class CReachability;

// tarv's expansion of a token with a fixed expansion number, as a systematic token's use
// expands it: every token inside takes the expansion that the number gives for its own
// count, so the walk is one path, which either finishes, fails, or comes back to a token
// still open (a loop, which never finishes). A token met again in the same walk is not
// walked again. The walk is bounded by the generation limits: in all the walks together it
// expands at most `maxTokenExpansions` tokens, since tarv's texts would expand at least as
// many and fail at that limit; past it, and below 4,000 nested tokens, nothing is walked.
class CSystematic_Walk {
 public:
  enum class EResult : std::uint8_t { kFinishes, kFails, kLoops };

  CSystematic_Walk(const CGrammar& grammar, CGrammar_Reports& reports, CReachability& reach,
                   const Limits& limits);

  // `empty` is set when the walk finishes with an empty text.
  EResult Walk(std::uint32_t root, std::uint32_t number, bool& empty);

 private:
  enum EState : std::uint8_t { kUnseen, kActive, kFinished, kFailed, kLooped };

  EResult Step(std::uint32_t tree, std::uint32_t number, int depth);
  EResult Stop(std::uint32_t tree, EResult result);
  EState State(std::uint32_t tree) const {
    return stamp[tree] == walk ? static_cast<EState>(state[tree]) : kUnseen;
  }
  bool IsEmpty(std::uint32_t tree) const { return stamp[tree] == walk && empty[tree] != 0; }

  const CGrammar& grammar;
  CGrammar_Reports& reports;
  CReachability& reach;
  std::uint64_t budget;
  // Per token, for the walk whose number `stamp` holds: its state and whether it was empty.
  std::uint32_t walk = 0;
  std::vector<std::uint32_t> stamp;
  std::vector<std::uint8_t> state;
  std::vector<std::uint8_t> empty;
};

}  // namespace Tarv
