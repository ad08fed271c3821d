// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace Tarv {

// The texts every companion writes alike about its own command line.
class CCommand_Line_Text {
 public:
  // What --version writes: the program and version, the copyright line and the licence.
  static std::string Version(std::string_view program);
  // A bad command line, on standard error, before exit status 2:
  //   tarv-gen: error: --count=x: expected a whole number from 0 to 2147483648
  //   Try 'tarv-gen --help'.
  static std::string Refusal(std::string_view program, std::string_view reason);
};

}  // namespace Tarv
