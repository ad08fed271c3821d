// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tarv/CLine_Starts.h"
#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;

// Where each item of a compiled grammar stands in its file: the line and column of its
// "<item>". An expansion keeps the file offset of its item's text, which the loader found
// just past that tag, so no second reading of the file is needed. Made in one pass over the
// file's line ends.
class CItem_Places {
 public:
  CItem_Places(const CGrammar& grammar, std::string_view fileBytes);

  // The place of the item of expansion `expansion` (an index into the grammar's expansions).
  Position Of(std::uint32_t expansion) const;

 private:
  const CGrammar& grammar;
  CLine_Starts lines;
};

}  // namespace Tarv
