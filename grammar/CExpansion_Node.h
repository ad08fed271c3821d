// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "grammar/CSegment.h"

namespace Tarv {

// A read-only view of one alternative expansion of a token: its segments in text order,
// as an index range of the grammar's segments. May be empty.
class CExpansion_Node {
 public:
  class InvalidIndex {};

  CExpansion_Node(const CSegment_Entry* firstSegment, std::uint32_t segmentCount, const char* bytes)
      : first(firstSegment), count(segmentCount), base(bytes) {}

  std::uint32_t GetSegmentCount() const { return count; }
  // Throws InvalidIndex unless 0 <= index < GetSegmentCount().
  CSegment GetSegment(std::int32_t index) const;

 private:
  const CSegment_Entry* first;
  std::uint32_t count;
  const char* base;
};

}  // namespace Tarv
