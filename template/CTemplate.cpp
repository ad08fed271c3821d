#include "template/CTemplate.h"

#include <utility>

namespace Tarv {

const CSegment& CTemplate::GetSegment(std::int32_t index) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetSegmentCount()) {
    throw InvalidIndex();
  }
  return body[static_cast<std::size_t>(index)];
}

void CTemplate::AddSegment(CSegment segment) { body.push_back(std::move(segment)); }

}  // namespace Tarv
