// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Tarv::Testing {

// A command prefix that runs a program under a faketime clock stopped at `seconds` since
// 1970 (a running one could tick to the next second before tarv reads it), read as UTC.
inline std::string FaketimeAt(std::uint32_t seconds) {
  const std::time_t clock = seconds;
  std::tm utc{};
  gmtime_r(&clock, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string("TZ=UTC faketime -f '") + text + "'";
}

}  // namespace Tarv::Testing
