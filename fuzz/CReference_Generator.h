// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace Tarv {

class CGrammar;
class CTemplate;

namespace Fuzzing {

// A plain second generator, written straight from the generation rules: a front-inserting
// work list, a linear search for each token, bindings in a list searched from its end.
// It stops at small limits, counted as Tarv counts its own (text bytes written, tokens
// expanded, segments waiting), so that Tarv given the same limits must stop exactly there.
class CReference_Generator {
 public:
  enum class COutcome { Text, Error, PastLimit };
  struct CResult {
    COutcome outcome = COutcome::Text;
    std::string text;
  };

  static constexpr std::uint64_t kMaxExpansions = 50'000;
  static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxPending = 100'000;

  // Generates with a random source seeded as a new generator's is.
  static CResult Generate(const CTemplate& source, const CGrammar& grammar);
};

}  // namespace Fuzzing
}  // namespace Tarv
