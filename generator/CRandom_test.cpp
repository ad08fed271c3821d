// SPDX-License-Identifier: MIT
#include "generator/CRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tarv {
namespace {

// Pins the generator's sequence to known values, because a changed constant or shift would change
// every text drawn from a given seed.
TEST(RandomTest, FirstValuesFromTheFixedSeed) {
  CRandom random(1234567);
  std::vector<std::uint32_t> values;
  for (int i = 0; i < 5; ++i) values.push_back(random.Next());
  EXPECT_EQ(values, (std::vector<std::uint32_t>{1150, 4571, 2640, 11774, 4033}));
}

TEST(RandomTest, EdgeSeedsWrapAt32Bits) {
  CRandom zero(0);
  EXPECT_EQ(zero.Next(), 38U);
  // This seed acts as -1 modulo 2^32: 2531011 - 214013 = 2316998, whose bits above the low 16 are
  // 35.
  CRandom allBits(0xFFFFFFFFU);
  EXPECT_EQ(allBits.Next(), 35U);
}

TEST(RandomTest, SetSeedRestartsTheSequenceAndValuesStayIn15Bits) {
  CRandom random(99);
  const std::uint32_t first = random.Next();
  for (int i = 0; i < 100000; ++i) ASSERT_LE(random.Next(), 32767U);
  // The state has moved on by 100001 draws, so the match below needs it fully replaced.
  random.SetSeed(99);
  EXPECT_EQ(random.Next(), first);
}

}  // namespace
}  // namespace Tarv
