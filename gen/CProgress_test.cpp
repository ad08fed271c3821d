// SPDX-License-Identifier: MIT
#include "gen/CProgress.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

// Tests the display with a clock set by hand and a string in place of the terminal, so exact bytes
// can be compared. Progress gives the display closures that refer to the CScreen, which must
// therefore outlive it.
struct CScreen {
  std::string written;
  double now = 0;
};

CProgress Progress(CScreen& screen, std::uint64_t total) {
  return CProgress(
      total, [&](std::string_view bytes) { screen.written += bytes; }, [&] { return screen.now; });
}

TEST(CProgress, ShowsNothingDuringTheFirstSecond) {
  CScreen screen;
  {
    CProgress progress = Progress(screen, 100);
    screen.now = 0.9;
    progress.Update(90);
  }
  // Checked after the inner block, so the destructor has run too: with nothing drawn it erases
  // nothing.
  EXPECT_EQ(screen.written, "");
}

TEST(CProgress, RedrawsOneLineAFewTimesASecondAndErasesItAtTheEnd) {
  CScreen screen;
  CProgress progress = Progress(screen, 4000000);
  screen.now = 2;
  progress.Update(1000000);
  EXPECT_EQ(screen.written, "\r\x1b[K1,000,000 of 4,000,000 texts, 500,000 texts/s, 6 s left");
  screen.now = 2.1;
  progress.Update(1100000);  // too soon to redraw
  screen.now = 2.5;
  progress.Update(1250000);
  progress.Erase();
  // The draw at 2.5 s has 2,750,000 texts left at 500,000 a second: 5.5 s, shown as 6.
  EXPECT_EQ(screen.written,
            "\r\x1b[K1,000,000 of 4,000,000 texts, 500,000 texts/s, 6 s left"
            "\r\x1b[K1,250,000 of 4,000,000 texts, 500,000 texts/s, 6 s left"
            "\r\x1b[K");
}

TEST(CProgress, LineGivesLongWaitsInMinutesAndHours) {
  EXPECT_EQ(CProgress::Line(1, 1000, 1), "1 of 1,000 texts, 1 texts/s, 16 min 39 s left");
  // 9,999 s is 2 h 46 min 39 s; the seconds are dropped once hours are shown.
  EXPECT_EQ(CProgress::Line(1, 10000, 1), "1 of 10,000 texts, 1 texts/s, 2 h 46 min left");
  EXPECT_EQ(CProgress::Line(0, 10, 1), "0 of 10 texts, 0 texts/s");
}

}  // namespace
}  // namespace Tarv
