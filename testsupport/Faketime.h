// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace Tarv::Testing {

// A command prefix that runs a program under a clock stopped at `seconds` since 1970 (a
// running one could tick to the next second before tarv reads it), read as UTC. libfaketime
// is preloaded directly: the faketime wrapper's named semaphore and shared memory, keyed by
// its process id, are one more thing that can fail while other tests run beside it.
inline std::string FaketimeAt(std::uint32_t seconds) {
  const std::time_t clock = seconds;
  std::tm utc{};
  gmtime_r(&clock, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string("TZ=UTC LD_PRELOAD='" TARV_FAKETIME_LIBRARY "' FAKETIME='") + text +
         "' FAKETIME_NO_CACHE=1";
}

}  // namespace Tarv::Testing
