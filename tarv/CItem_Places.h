// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tarv/CLine_Starts.h"
#include "tarv/tarv.h"

namespace Tarv {

// Where each item of a compiled grammar stands in its file: the line and column of its
// "<item>". The loader's record keeps the file offset of each expansion's item text, found
// just past that tag, so no second reading of the file is needed. Made in one pass over the
// file's line ends.
class CItem_Places {
 public:
  // `itemTexts` is the record's expansionPlaces; both must outlive the places.
  CItem_Places(const std::vector<std::uint32_t>& itemTexts, std::string_view fileBytes);

  // The place of the item of expansion `expansion` (an index into the grammar's expansions).
  Position Of(std::uint32_t expansion) const;

 private:
  const std::vector<std::uint32_t>& texts;
  CLine_Starts lines;
};

}  // namespace Tarv
