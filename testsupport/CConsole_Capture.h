// SPDX-License-Identifier: MIT
#pragma once

#include <iostream>
#include <sstream>
#include <string>

namespace Tarv::Testing {

// Collects everything written to standard output while it lives.
class CConsole_Capture {
 public:
  CConsole_Capture() : previous(std::cout.rdbuf(captured.rdbuf())) {}
  ~CConsole_Capture() { std::cout.rdbuf(previous); }
  CConsole_Capture(const CConsole_Capture&) = delete;
  CConsole_Capture& operator=(const CConsole_Capture&) = delete;

  std::string Text() const { return captured.str(); }

 private:
  std::ostringstream captured;
  std::streambuf* previous;
};

}  // namespace Tarv::Testing
