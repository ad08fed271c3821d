#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/CSegment.h"

namespace Tarv {

// A loaded template: the body as literal and token segments in text order, the grammar file
// it asks for, and the file it was read from.
class CTemplate {
 public:
  class InvalidIndex {};

  std::uint32_t GetSegmentCount() const { return static_cast<std::uint32_t>(body.size()); }
  // The stored segment; throws InvalidIndex unless 0 <= index < GetSegmentCount().
  const CSegment& GetSegment(std::int32_t index) const;
  void AddSegment(CSegment segment);

  std::string grammarFileName;
  std::string templateFileName;

 private:
  std::vector<CSegment> body;
};

}  // namespace Tarv
