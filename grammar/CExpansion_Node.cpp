// SPDX-License-Identifier: MIT
#include "grammar/CExpansion_Node.h"

namespace Tarv {

CSegment CExpansion_Node::GetSegment(std::int32_t index) const {
  // Signed, so a negative index throws instead of wrapping to a large one.
  if (index < 0 || static_cast<std::uint32_t>(index) >= count) {
    throw InvalidIndex();
  }
  return CSegment(first[index], base);
}

}  // namespace Tarv
