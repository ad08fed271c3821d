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
  // The next value of the sequence, 0 to 32767.
  std::uint32_t Next();

 private:
  std::uint32_t state;
};

}  // namespace Tarv
