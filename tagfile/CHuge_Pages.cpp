// SPDX-License-Identifier: MIT
#include "tagfile/CHuge_Pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace Tarv {

void CHuge_Pages::Advise(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || size < 2 * kHugePage) {
    return;
  }
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t last = (begin + size) / kHugePage * kHugePage;
  if (last > first) {
    // Advice only: a kernel that refuses it pages the block as it would have.
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace Tarv
