// SPDX-License-Identifier: MIT
#include "companion/CColor_Choice.h"

#include <unistd.h>

#include <cstdlib>

namespace Tarv {

// Turns the option's word, the environment and the terminal test into one yes or no. ForDescriptor
// only gathers the inputs and Decide applies the rule, so the rule can be tried without a
// terminal.
CColor_Choice::EWhen CColor_Choice::Parse(std::string_view written) {
  if (written == "always") return EWhen::kAlways;
  if (written == "never") return EWhen::kNever;
  return EWhen::kAuto;
}

bool CColor_Choice::ForDescriptor(EWhen when, int descriptor) {
  return Decide(when, std::getenv("NO_COLOR"), ::isatty(descriptor) == 1, std::getenv("TERM"));
}

bool CColor_Choice::Decide(EWhen when, const char* noColor, bool isTerminal, const char* term) {
  if (when != EWhen::kAuto) return when == EWhen::kAlways;
  // An empty NO_COLOR asks for nothing, as the convention has it.
  if (noColor != nullptr && *noColor != '\0') return false;
  // The null test must come first, since a string_view cannot be built from null.
  return isTerminal && term != nullptr && std::string_view(term) != "dumb";
}

}  // namespace Tarv
