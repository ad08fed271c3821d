// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace Tarv {

// Asks the kernel to back a large block that is about to be filled with transparent huge
// pages, so that it faults once per 2 MiB instead of once per 4 KiB. Where the kernel does
// not give them (a system without them, or none free), the call does nothing and the
// block is paged as before: the 4 KiB path is the same code with no advice.
class CHuge_Pages {
 public:
  // The size of a huge page: only whole huge pages inside a block are advised, and blocks
  // smaller than two of them are left alone.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  // Advises the huge pages wholly inside [data, data + size). Call before the bytes are
  // first written: pages already mapped stay small.
  static void Advise(void* data, std::size_t size);
};

}  // namespace Tarv
