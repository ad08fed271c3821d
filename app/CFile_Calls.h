// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace Tarv {

// The two things a channel's file writer takes from the system: the size of its buffer and
// the write(2) call. They sit in a file of their own so that the fault-injection build
// (faults/) can link its own definitions in their place, with a tiny buffer and writes that
// fail on demand, while the program itself holds no test code.
class CFile_Calls {
 public:
  static std::size_t BufferSize();
  // As write(2): the number of bytes taken, or -1 with errno set.
  static long Write(int descriptor, const char* bytes, std::size_t count);
};

}  // namespace Tarv
