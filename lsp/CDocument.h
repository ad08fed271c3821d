// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

// The text of one file as the editor holds it (or as it was read from disk), and the
// conversions between its byte offsets and the protocol's positions: a line, and a
// character counted in UTF-16 units or in bytes of UTF-8. A byte that is not part of
// valid UTF-8 counts as one U+FFFD, as editors show it.
class CDocument {
 public:
  enum class EKind : std::uint8_t { kTemplate, kGrammar, kOther };
  enum class EEncoding : std::uint8_t { kUtf16, kUtf8 };
  struct CPosition {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
  };

  explicit CDocument(std::string text);

  const std::string& Text() const { return *textBytes; }
  // The same bytes, for a Source to read without a copy. An edit after this leaves them
  // as they are and writes a new text.
  std::shared_ptr<const std::string> SharedText() const { return textBytes; }
  // Offsets past the end, lines past the last and characters past a line's end are
  // clamped to the end of the text or of the line.
  std::uint32_t OffsetAt(CPosition position, EEncoding encoding) const;
  CPosition PositionAt(std::uint32_t offset, EEncoding encoding) const;
  // The offset of a finding's place: its lines end in "\n" and its columns count bytes.
  std::uint32_t OffsetOf(Position place) const;
  // Tarv reads no file of 2 GiB or more, and a document's offsets are 32 bits.
  static constexpr std::size_t kMaxBytes = (std::size_t{1} << 31) - 1;
  // Edits the text in place, unless its bytes are shared (SharedText): then they are copied
  // once, edited. The lines are indexed again only around the edit. False, and the text as
  // it was, when the edit would make it longer than kMaxBytes.
  [[nodiscard]] bool Replace(std::uint32_t begin, std::uint32_t end, std::string_view with);
  bool IsUtf8() const;
  std::uint32_t LineCount() const { return static_cast<std::uint32_t>(lineStarts.size()); }

  // A template or grammar by what stands near its start, else by its name's ending.
  static EKind KindOf(std::string_view path, std::string_view text);

 private:
  void IndexLines(std::uint32_t from, std::uint32_t to, std::vector<std::uint32_t>& into) const;
  void IndexEditedLines(std::uint32_t begin, std::uint32_t end, std::uint32_t written);
  std::uint32_t LineEnd(std::uint32_t line) const;

  std::shared_ptr<std::string> textBytes;
  std::vector<std::uint32_t> lineStarts;             // after "\n", "\r\n" and a lone "\r"
  mutable std::vector<std::uint32_t> newlineStarts;  // after "\n" only, made when asked
  mutable bool newlinesIndexed = false;
};

}  // namespace Tarv
