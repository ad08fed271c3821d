#pragma once

#include <cstdint>
#include <string>

namespace Tarv {

class CGrammar;
class CTemplate;

namespace Fuzzing {

// A plain second generator, written straight from the generation rules: a front-inserting
// work list, a linear search for each token, bindings in a list searched from its end.
// It gives up beyond a small budget, so that harnesses compare Tarv with it only on inputs
// that finish quickly.
class CReference_Generator {
 public:
  enum class COutcome { Text, Error, OverBudget };
  struct CResult {
    COutcome outcome = COutcome::Text;
    std::string text;
  };

  static constexpr std::uint64_t kMaxExpansions = 50'000;
  static constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxPending = std::size_t{1} << 20;

  // Generates with a random source seeded as a new generator's is.
  static CResult Generate(const CTemplate& source, const CGrammar& grammar);
};

}  // namespace Fuzzing
}  // namespace Tarv
