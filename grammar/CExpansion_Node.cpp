#include "grammar/CExpansion_Node.h"

#include <utility>

namespace Tarv {

const CSegment& CExpansion_Node::GetSegment(std::int32_t index) const {
  // Signed, so a negative index throws instead of wrapping to a large one.
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetSegmentCount()) {
    throw InvalidIndex();
  }
  return segments[static_cast<std::size_t>(index)];
}

void CExpansion_Node::AddSegment(CSegment segment) { segments.push_back(std::move(segment)); }

}  // namespace Tarv
