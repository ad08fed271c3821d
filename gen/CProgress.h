// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Tarv {

// A one-line progress display on a terminal: texts done, texts per second and time left.
// It appears once a run has taken about a second, is redrawn a few times a second, and is
// erased at the end, so a short run shows nothing.
class CProgress {
 public:
  using CWrite = std::function<void(std::string_view)>;
  using CClock = std::function<double()>;  // seconds, from any fixed point

  // Writes to standard error when `shown`; otherwise does nothing at all.
  CProgress(std::uint64_t total, bool shown);
  CProgress(std::uint64_t total, CWrite write, CClock clock);
  ~CProgress();
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;

  void Update(std::uint64_t done);
  // Erases the line, when one is shown; before anything else is written to the terminal.
  void Erase();

  static std::string Line(std::uint64_t done, std::uint64_t total, double seconds);

 private:
  std::uint64_t total;
  CWrite write;
  CClock clock;
  double start = 0;
  double lastDrawn = -1;
  bool drawn = false;
};

}  // namespace Tarv
