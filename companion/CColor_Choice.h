// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// Whether a companion colours what it writes, decided alike by every one of them: the
// --color option first, then NO_COLOR, then whether the stream is a terminal that shows
// colour.
class CColor_Choice {
 public:
  enum class EWhen : std::uint8_t { kAuto, kAlways, kNever };

  // The values --color takes, in the order --help lists them.
  static std::vector<std::string> Values() { return {"auto", "always", "never"}; }
  // One of Values(); anything else is auto.
  static EWhen Parse(std::string_view written);

  // For the stream on `descriptor`, from the environment's NO_COLOR and TERM.
  static bool ForDescriptor(EWhen when, int descriptor);
  // The rule itself: always and never decide; auto colours only when NO_COLOR is unset or
  // empty, the stream is a terminal, and TERM is set and not "dumb". Null: unset.
  static bool Decide(EWhen when, const char* noColor, bool isTerminal, const char* term);
};

}  // namespace Tarv
