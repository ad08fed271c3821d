// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "check/CFindings.h"

namespace Tarv {

// Warns about text that tarv reads past without using: anything but blanks and line ends
// between the parts of an element. Linear in the range, n log n in the parts.
class CIgnored_Text {
 public:
  struct CSpan {
    std::size_t begin;
    std::size_t end;  // just past the last byte
  };
  // One warning for each gap of [begin, end) outside `used` that holds more than blanks;
  // `why` says what the element reads.
  static void Warn(CFindings& findings, std::size_t begin, std::size_t end, std::vector<CSpan> used,
                   std::string_view why);
};

}  // namespace Tarv
