// SPDX-License-Identifier: MIT
#include "template/CTemplate.h"

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

// Keeps a template body as offset and length entries over one byte buffer, either the object's own
// string or bytes the caller keeps alive. Appended text joins the own string and then takes the
// same path as a range of the file, where a token's kind is found from its text. Reading a segment
// pairs its entry with the buffer's current start, so a buffer change must keep earlier offsets
// true.
CTemplate::CTemplate() : bytes(ownBytes) {}

CTemplate::CTemplate(std::string_view fileBytes) : bytes(fileBytes) {}

CTemplate::CTemplate(const CTemplate& other)
    : grammarFileName(other.grammarFileName),
      templateFileName(other.templateFileName),
      ownBytes(other.ownBytes),
      bytes(other.bytes.data() == other.ownBytes.data() ? std::string_view(ownBytes) : other.bytes),
      body(other.body) {}

CTemplate& CTemplate::operator=(const CTemplate& other) {
  if (this != &other) {
    grammarFileName = other.grammarFileName;
    templateFileName = other.templateFileName;
    // A view of the other's own string must be pointed at this copy, or it would dangle once the
    // other is gone.
    const bool owned = other.bytes.data() == other.ownBytes.data();
    ownBytes = other.ownBytes;
    bytes = owned ? std::string_view(ownBytes) : other.bytes;
    body = other.body;
  }
  return *this;
}

CSegment CTemplate::GetSegment(std::int32_t index) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetSegmentCount()) {
    throw InvalidIndex();
  }
  return CSegment(body[static_cast<std::size_t>(index)], bytes.data());
}

void CTemplate::AddSegment(bool isLiteral, std::string_view text) {
  // A template viewing a file's bytes takes a copy of them first, so that the offsets of
  // its segments stay what they were.
  if (bytes.data() != ownBytes.data()) {
    ownBytes.assign(bytes);
  }
  const auto offset = static_cast<std::uint32_t>(ownBytes.size());
  ownBytes.append(text);
  // The append may move the string, so the view is renewed before AddSegmentAt reads the token
  // through it. With 10 bytes held, "abc" gets offset 10, length 3.
  bytes = ownBytes;
  AddSegmentAt(offset, static_cast<std::uint32_t>(text.size()), isLiteral);
}

void CTemplate::AddSegmentAt(std::uint32_t offset, std::uint32_t length, bool isLiteral) {
  std::uint32_t link = CSegment_Entry::kLiteral;
  if (!isLiteral) {
    switch (KindOfToken(bytes.substr(offset, length))) {
      case ESegment_Kind::kNamed: link = CSegment_Entry::kNamed; break;
      case ESegment_Kind::kSystematic: link = CSegment_Entry::kSystematic; break;
      case ESegment_Kind::kToken: link = CSegment_Entry::kUnlinked; break;
      default: link = CSegment_Entry::kInvalid; break;
    }
  }
  body.push_back(CSegment_Entry{offset, length, link});
}

ESegment_Kind CTemplate::KindOfToken(std::string_view token) {
  const std::string text(token);
  if (CTagFile_Manager::IsCompoundToken(text)) {
    // "systematic" is compared first, as generation has always done.
    const std::string keyword = CTagFile_Manager::GetCompoundKeyword(text);
    if (keyword == "systematic") {
      return ESegment_Kind::kSystematic;
    }
    if (keyword == "named") {
      return ESegment_Kind::kNamed;
    }
    // An unknown keyword ends here, without the bracket test for simple tokens.
    return ESegment_Kind::kInvalid;
  }
  return CTagFile_Manager::IsBracketRun(token) ? ESegment_Kind::kToken : ESegment_Kind::kInvalid;
}

}  // namespace Tarv
