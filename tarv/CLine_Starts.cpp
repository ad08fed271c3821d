// SPDX-License-Identifier: MIT
#include "tarv/CLine_Starts.h"

#include <algorithm>
#include <cstdint>

namespace Tarv {

CLine_Starts::CLine_Starts(std::string_view bytes) {
  // With 0 always in front, At's search never returns begin(), so line - 1 is a valid index.
  starts.push_back(0);
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
}

Position CLine_Starts::At(std::size_t offset) const {
  const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto line = static_cast<std::size_t>(next - starts.begin());
  return {static_cast<std::uint32_t>(line),
          static_cast<std::uint32_t>(offset - starts[line - 1] + 1)};
}

}  // namespace Tarv
