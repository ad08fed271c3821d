// SPDX-License-Identifier: MIT
#include "companion/CCommand_Line_Text.h"

#ifndef TARV_VERSION
// Builds the version and refusal texts around the caller's program name; this fallback serves
// builds that do not define TARV_VERSION.
#define TARV_VERSION "unknown"
#endif

namespace Tarv {

std::string CCommand_Line_Text::Version(std::string_view program) {
  // TARV_VERSION must be a string literal, because it is joined to its neighbours at compile time.
  return std::string(program) + " " TARV_VERSION
                                "\n"
                                "Copyright (c) 2026 the Tarv authors\n"
                                "MIT License: free to use, copy, change and share; no warranty.\n";
}

std::string CCommand_Line_Text::Refusal(std::string_view program, std::string_view reason) {
  std::string text(program);
  text += ": error: ";
  text += reason;
  text += "\nTry '";
  text += program;
  text += " --help'.\n";
  return text;
}

}  // namespace Tarv
