// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace Tarv {

// Writes bytes whole to a file descriptor that the caller owns, such as standard output.
class CFd_Output {
 public:
  explicit CFd_Output(int outputFd) : fd(outputFd) {}

  // Writes every byte, waiting when the descriptor is non-blocking and full. False on the
  // first failure (a full disk, a pipe closed while SIGPIPE is ignored, ...); ErrorNumber()
  // then tells which.
  bool Write(std::string_view bytes);
  int ErrorNumber() const { return errorNumber; }

 private:
  int fd;
  int errorNumber = 0;
};

}  // namespace Tarv
