// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

namespace Tarv {

// What a segment is. Grammar expansions hold literals and tokens only; a template body
// also holds the two compound tokens, and tokens that can never expand (neither simple
// nor compound, or a compound token with another keyword).
enum class ESegment_Kind : std::uint8_t { kLiteral, kToken, kNamed, kSystematic, kInvalid };

// One stored segment: where its bytes are, and what it is. A token of a loaded grammar is
// linked to the tree it names, so generation never looks a name up. The kind is kept in
// the link, which holds a tree index for a linked token and one of the values below
// otherwise: twelve bytes a segment instead of sixteen, which keeps a body of a million
// short tokens at 2.9x its input and text instead of 3.5x.
struct CSegment_Entry {
  static constexpr std::uint32_t kLiteral = UINT32_MAX;
  static constexpr std::uint32_t kNamed = UINT32_MAX - 1;
  static constexpr std::uint32_t kSystematic = UINT32_MAX - 2;
  static constexpr std::uint32_t kInvalid = UINT32_MAX - 3;
  static constexpr std::uint32_t kUnlinked = UINT32_MAX - 4;  // a token looked up by name
  static constexpr std::uint32_t kMissing = UINT32_MAX - 5;   // a token the grammar lacks
  static constexpr std::uint32_t kFirstSpecial = kMissing;    // tree indexes lie below

  std::uint32_t offset;  // of the first byte, in the bytes of the grammar or template
  std::uint32_t length;
  std::uint32_t link;

  ESegment_Kind Kind() const {
    switch (link) {
      case kLiteral: return ESegment_Kind::kLiteral;
      case kNamed: return ESegment_Kind::kNamed;
      case kSystematic: return ESegment_Kind::kSystematic;
      case kInvalid: return ESegment_Kind::kInvalid;
      default: return ESegment_Kind::kToken;
    }
  }
  bool IsLinked() const { return link < kFirstSpecial; }
};

// A read-only view of one segment of an expansion or of a template body: a run of literal
// text, or a token written with its angle brackets, such as <noun>. Valid as long as the
// grammar or template it was taken from.
class CSegment {
 public:
  CSegment(const CSegment_Entry& stored, const char* bytes) : entry(&stored), base(bytes) {}

  ESegment_Kind Kind() const { return entry->Kind(); }
  bool IsLiteral() const { return entry->link == CSegment_Entry::kLiteral; }
  std::string_view Text() const { return {base + entry->offset, entry->length}; }
  // Where the text begins in the bytes it lies in: a template's file, a grammar's packed bytes.
  std::uint32_t Offset() const { return entry->offset; }
  const CSegment_Entry& Entry() const { return *entry; }

 private:
  const CSegment_Entry* entry;
  const char* base;
};

}  // namespace Tarv
