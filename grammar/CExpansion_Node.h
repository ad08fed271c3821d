#pragma once

#include <cstdint>
#include <vector>

#include "grammar/CSegment.h"

namespace Tarv {

// One alternative expansion of a token: its segments in text order. May be empty.
class CExpansion_Node {
 public:
  class InvalidIndex {};

  std::uint32_t GetSegmentCount() const { return static_cast<std::uint32_t>(segments.size()); }
  // The stored segment; throws InvalidIndex unless 0 <= index < GetSegmentCount().
  const CSegment& GetSegment(std::int32_t index) const;
  void AddSegment(CSegment segment);

 private:
  std::vector<CSegment> segments;
};

}  // namespace Tarv
