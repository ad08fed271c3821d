// SPDX-License-Identifier: MIT
#include "generator/CRandom.h"

namespace Tarv {

std::uint32_t CRandom::Next() {
  // Unsigned arithmetic wraps at 32 bits, as the sequence requires.
  state = state * 214013U + 2531011U;
  return (state >> 16) & 0x7FFFU;
}

}  // namespace Tarv
