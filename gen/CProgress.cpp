// SPDX-License-Identifier: MIT
#include "gen/CProgress.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <utility>

namespace Tarv {

namespace {

// Keeps one status line on a terminal, replacing it in place and limiting how often. Update reads
// the clock, decides whether a draw is due and sends the text made by Line through `write`; Erase
// clears it, also on destruction. An empty `write` means the display is off, and `drawn` records
// whether a line is standing.
constexpr double kFirstDrawSeconds = 1.0;
constexpr double kRedrawSeconds = 0.25;
// Back to the start of the line and clear it: the line is replaced, never scrolled.
constexpr std::string_view kClearLine = "\r\x1b[K";

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 1234567 as "1,234,567".
std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes where the digits left are a multiple of three: 1234567 gets them at 1 and 4.
    // `at > 0` keeps 123 from starting with one.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string Duration(double seconds) {
  // Rounded up before the units are chosen, so 59.2 gives "1 min 0 s", never "60 s".
  const auto whole = static_cast<std::uint64_t>(std::ceil(seconds));
  if (whole < 60) return std::to_string(whole) + " s";
  if (whole < 3600) return std::to_string(whole / 60) + " min " + std::to_string(whole % 60) + " s";
  return std::to_string(whole / 3600) + " h " + std::to_string(whole % 3600 / 60) + " min";
}

}  // namespace

CProgress::CProgress(std::uint64_t textCount, bool shown)
    : CProgress(textCount, nullptr, SteadySeconds) {
  if (shown) {
    write = [](std::string_view bytes) {
      // Progress is a courtesy: a failed write to the terminal is not worth reporting.
      [[maybe_unused]] const auto ignored = ::write(2, bytes.data(), bytes.size());
    };
  }
}

// `clock` is declared before `start`, so it is already set when `start` calls it.
CProgress::CProgress(std::uint64_t textCount, CWrite writeLine, CClock now)
    : total(textCount), write(std::move(writeLine)), clock(std::move(now)), start(clock()) {}

CProgress::~CProgress() { Erase(); }

void CProgress::Update(std::uint64_t done) {
  if (!write) return;
  const double now = clock();
  // After an Erase `drawn` is false, so the next Update draws without waiting out the interval.
  if (now - start < kFirstDrawSeconds || (drawn && now - lastDrawn < kRedrawSeconds)) return;
  std::string shown(kClearLine);
  shown += Line(done, total, now - start);
  write(shown);
  drawn = true;
  lastDrawn = now;
}

void CProgress::Erase() {
  // `drawn` is set only after a write, so past this test `write` is not empty.
  if (!drawn) return;
  write(kClearLine);
  drawn = false;
}

std::string CProgress::Line(std::uint64_t done, std::uint64_t total, double seconds) {
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::string line = Grouped(done) + " of " + Grouped(total) + " texts, " +
                     Grouped(static_cast<std::uint64_t>(rate)) + " texts/s";
  // A zero rate has no estimate and would divide by zero. The subtraction is unsigned, so `done`
  // must not exceed `total`.
  if (rate > 0) line += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
  return line;
}

}  // namespace Tarv
