// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/CSegment.h"

namespace Tarv {

// A compiled template: the body as segments in text order, whose texts lie in one byte
// buffer (the template file's bytes, or bytes this template keeps for one built by hand),
// the grammar file it asks for, and the file it was read from. A token segment's kind says
// whether it is a simple token, one of the two compound tokens, or one that can never
// expand.
class CTemplate {
 public:
  class InvalidIndex {};

  // A template built with AddSegment, keeping the bytes it is given.
  CTemplate();
  // A template whose texts are offsets into `fileBytes`, which must outlive it.
  explicit CTemplate(std::string_view fileBytes);
  CTemplate(const CTemplate& other);
  CTemplate& operator=(const CTemplate& other);

  std::uint32_t GetSegmentCount() const { return static_cast<std::uint32_t>(body.size()); }
  // Throws InvalidIndex unless 0 <= index < GetSegmentCount().
  CSegment GetSegment(std::int32_t index) const;

  void AddSegment(bool isLiteral, std::string_view text);
  // A segment of the file's bytes; a token's kind is found from its text.
  void AddSegmentAt(std::uint32_t offset, std::uint32_t length, bool isLiteral);
  void Reserve(std::size_t segmentCount) { body.reserve(segmentCount); }

  // What a body token is: a simple token, a named or systematic compound token, or
  // neither (kInvalid), which generation refuses.
  static ESegment_Kind KindOfToken(std::string_view token);

  std::string_view Bytes() const { return bytes; }
  const CSegment_Entry& Segment(std::uint32_t index) const { return body[index]; }

  std::string grammarFileName;
  std::string templateFileName;

 private:
  std::string ownBytes;
  std::string_view bytes;
  std::vector<CSegment_Entry> body;
};

}  // namespace Tarv
