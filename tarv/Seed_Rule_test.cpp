// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {
namespace {

TEST(SeedRuleTest, GivesThePinnedEffectiveSeeds) {
  struct CCase {
    std::uint32_t seed;
    std::uint32_t index;
    std::uint32_t effective;
  };
  const CCase cases[] = {
      {0, 0, 0},              // m(0) = 0
      {1234567, 0, 1234567},  // text 0 is tarv's text at clock S
      {0, 1, 410673539},
      {0, 2, 821347078},
      {0, 3, 1293712587},
      {0, 999999, 779165541},
      {0, 0x7FFFFFFF, 1090041756},
      {42, 1, 42 + 410673539},
      {0xFFFFFFFF, 1, 410673538},  // the sum wraps modulo 2^32
      {0x80000000, 2, 0x80000000 + 821347078},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(EffectiveSeed(c.seed, c.index), c.effective) << c.seed << " " << c.index;
  }
}

// Undoes each step of the 31-bit finalizer. That it undoes m for every index proves m one to
// one on 0 .. 2^31-1, and so a bijection there.
constexpr std::uint32_t kLow31 = 0x7FFFFFFFU;

// The inverse of an odd factor modulo 2^31, by Newton's iteration.
constexpr std::uint32_t Inverse(std::uint32_t a) {
  std::uint32_t x = a;
  for (int i = 0; i < 5; ++i) x *= 2U - a * x;
  return x & kLow31;
}
constexpr std::uint32_t kInverse1 = Inverse(0x85EBCA6BU);
constexpr std::uint32_t kInverse2 = Inverse(0xC2B2AE35U);
static_assert(((0x85EBCA6BU * kInverse1) & kLow31) == 1);

std::uint32_t Unmix31(std::uint32_t h) {
  h ^= h >> 16;
  h = (h * kInverse2) & kLow31;
  h ^= (h >> 13) ^ (h >> 26);
  h = (h * kInverse1) & kLow31;
  h ^= h >> 16;
  return h;
}

TEST(SeedRuleTest, IsABijectionOnThe31BitIndexes) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "2^31 indexes take minutes under a sanitizer; the plain build sweeps them";
#endif
  // Every index, in four slices side by side.
  constexpr std::uint32_t kSlices = 4;
  std::vector<std::uint32_t> wrong(kSlices);
  std::vector<std::thread> slices;
  for (std::uint32_t s = 0; s < kSlices; ++s) {
    slices.emplace_back([s, &wrong] {
      const std::uint32_t first = s << 29;
      const std::uint32_t last = first + ((1U << 29) - 1);
      std::uint32_t count = 0;
      for (std::uint32_t index = first;; ++index) {
        const std::uint32_t mixed = EffectiveSeed(0, index);
        count += (mixed > kLow31 || Unmix31(mixed) != index) ? 1 : 0;
        if (index == last) break;
      }
      wrong[s] = count;
    });
  }
  for (std::thread& slice : slices) slice.join();
  EXPECT_EQ(wrong, std::vector<std::uint32_t>(kSlices, 0));
}

TEST(SeedRuleTest, RefusesAnIndexBeyondTheTextsOfASeed) {
  EXPECT_NO_THROW(EffectiveSeed(7, kLastTextIndex));
  try {
    EffectiveSeed(7, kLastTextIndex + 1);
    ADD_FAILURE() << "text 2^31 of a seed was given a clock seed";
  } catch (const Error& error) {
    ASSERT_EQ(error.Diagnostics().size(), 1U);
    EXPECT_EQ(error.Diagnostics()[0].check, "index-out-of-range");
  }
}

}  // namespace
}  // namespace Tarv
