#pragma once

#include <cstdint>
#include <string>

namespace Tarv {

// One piece of a grammar expansion or of a template body: a run of literal text, or a
// reference to a token written with its angle brackets, such as <noun>.
class CSegment {
 public:
  CSegment() = default;
  CSegment(std::int32_t isLiteral, std::string segmentText);

  bool IsLiteral() const { return literal != 0; }

  std::int32_t literal = 1;  // 1: literal text; 0: a token reference
  std::string text;
};

}  // namespace Tarv
