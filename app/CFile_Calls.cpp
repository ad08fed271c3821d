// SPDX-License-Identifier: MIT
#include "app/CFile_Calls.h"

#include <unistd.h>

namespace Tarv {

// Gives the file writer a 64 KiB buffer (65,536 bytes) and passes its writes straight to write(2).
std::size_t CFile_Calls::BufferSize() { return std::size_t{64} << 10; }

long CFile_Calls::Write(int descriptor, const char* bytes, std::size_t count) {
  return ::write(descriptor, bytes, count);
}

}  // namespace Tarv
