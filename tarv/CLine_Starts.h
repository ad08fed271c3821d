// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

// Where each line of a file's bytes starts, found in one pass, so that each offset's line
// and column is then a binary search.
class CLine_Starts {
 public:
  explicit CLine_Starts(std::string_view bytes);

  // The line and column (from 1, in bytes) of the byte at `offset`.
  Position At(std::size_t offset) const;

 private:
  std::vector<std::size_t> starts;
};

}  // namespace Tarv
