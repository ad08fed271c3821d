// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Tarv {

// The generator's pseudo-random source: a 32-bit linear congruential sequence that yields
// 15-bit values. The same seed always gives the same values.
class CRandom {
 public:
  explicit CRandom(std::uint32_t seed) : state(seed) {}

  void SetSeed(std::uint32_t seed) { state = seed; }
  // The next value of the sequence, 0 to 32767. Unsigned arithmetic wraps at 32 bits, as
  // the sequence requires. In line: generation draws once a word.
  std::uint32_t Next() {
    state = state * 214013U + 2531011U;
    return (state >> 16) & 0x7FFFU;
  }

 private:
  std::uint32_t state;
};

}  // namespace Tarv
