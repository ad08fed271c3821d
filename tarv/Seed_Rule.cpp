// SPDX-License-Identifier: MIT
#include <string>

#include "tarv/tarv.h"

namespace Tarv {

namespace {

constexpr std::uint32_t kLow31 = kLastTextIndex;

// The MurmurHash3 finalizer with every step kept to 31 bits. Each step is a bijection on
// 0 .. 2^31-1 (a shift-xor, or a product with an odd factor), so the whole is one, with
// m(0) = 0: the texts 0 .. 2^31-1 of one seed never share an effective seed.
std::uint32_t Mix31(std::uint32_t h) {
  h ^= h >> 16;
  h = (h * 0x85EBCA6BU) & kLow31;
  h ^= h >> 13;
  h = (h * 0xC2B2AE35U) & kLow31;
  h ^= h >> 16;
  return h;
}

// Apart from EffectiveSeed, which every text calls: building the finding there would cost
// each call a larger frame (callgrind: 17 instructions a call become 33).
[[noreturn]] void RefuseIndex(std::uint32_t seed, std::uint32_t index) {
  Diagnostic diagnostic;
  diagnostic.check = "index-out-of-range";
  diagnostic.message = "text " + std::to_string(index) + " of seed " + std::to_string(seed) +
                       " is out of range: a seed has texts 0 to " + std::to_string(kLastTextIndex);
  throw Error({diagnostic});
}

}  // namespace

std::uint32_t EffectiveSeed(std::uint32_t seed, std::uint32_t index) {
  if (index > kLastTextIndex) RefuseIndex(seed, index);
  return seed + Mix31(index);  // unsigned: wraps modulo 2^32
}

}  // namespace Tarv
