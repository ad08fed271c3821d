// SPDX-License-Identifier: MIT
#include "lsp/CDocument.h"

#include <algorithm>

#include "tarv/Utf8.h"

namespace Tarv {

namespace {

// The units one character of `length` bytes (0: an invalid byte, shown as U+FFFD) takes.
std::uint32_t UnitsOf(std::uint32_t length, CDocument::EEncoding encoding) {
  // An invalid byte counts as 3 in UTF-8 because U+FFFD is three bytes long there.
  if (encoding == CDocument::EEncoding::kUtf8) return length == 0 ? 3 : length;
  // Only four-byte sequences lie beyond U+FFFF and need a surrogate pair; an invalid byte counts
  // as one unit.
  return length == 4 ? 2 : 1;
}

constexpr std::size_t kSniffBytes = 1024;

// The size test comes first, since the subtraction would wrap for a text shorter than `end`.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

CDocument::CDocument(std::string initial)
    : textBytes(std::make_shared<std::string>(std::move(initial))) {
  lineStarts.assign(1, 0);
  IndexLines(0, static_cast<std::uint32_t>(textBytes->size()), lineStarts);
}

// Appends the start of each line that a line end in bytes [from, to) begins.
void CDocument::IndexLines(std::uint32_t from, std::uint32_t to,
                           std::vector<std::uint32_t>& into) const {
  const std::string& bytes = *textBytes;
  for (std::uint32_t i = from; i < to; ++i) {
    // A "\r\n" is counted once, at its "\n". The byte after a "\r" is looked at even when it lies
    // past `to`.
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) {
      into.push_back(i + 1);
    }
  }
}

// After [begin, end) became `written` bytes: a line start depends on the byte before it and
// on the byte it stands on (a "\r" before "\n"), so the starts before `begin` stand, those
// past the old `end` move by the change in length, and only the bytes between are read.
void CDocument::IndexEditedLines(std::uint32_t begin, std::uint32_t end, std::uint32_t written) {
  const auto kept = std::lower_bound(lineStarts.begin() + 1, lineStarts.end(), begin);
  const auto moved = std::upper_bound(kept, lineStarts.end(), end);
  std::vector<std::uint32_t> between;
  // Reading from one byte earlier catches a "\r" before the edit, whose line end depends on the
  // byte that now follows it.
  IndexLines(begin == 0 ? 0 : begin - 1, begin + written, between);
  const std::int64_t shift = std::int64_t{written} - (std::int64_t{end} - begin);
  for (auto at = moved; at != lineStarts.end(); ++at) {
    *at = static_cast<std::uint32_t>(*at + shift);
  }
  const auto first = lineStarts.erase(kept, moved);
  // Inserting where the old starts were keeps the index ascending, as the binary searches require.
  lineStarts.insert(first, between.begin(), between.end());
  newlinesIndexed = false;
}

std::uint32_t CDocument::LineEnd(std::uint32_t line) const {
  const std::string& text = *textBytes;
  std::uint32_t end =
      line + 1 < lineStarts.size() ? lineStarts[line + 1] : static_cast<std::uint32_t>(text.size());
  if (end > lineStarts[line] && text[end - 1] == '\n') --end;
  if (end > lineStarts[line] && text[end - 1] == '\r') --end;
  return end;
}

// A line past the last gives the end of the text, and a character past the line's end gives the
// end before its line break. A position inside a surrogate pair moves past the whole character.
std::uint32_t CDocument::OffsetAt(CPosition position, EEncoding encoding) const {
  const std::string& text = *textBytes;
  if (position.line >= lineStarts.size()) return static_cast<std::uint32_t>(text.size());
  const std::uint32_t end = LineEnd(position.line);
  std::uint32_t at = lineStarts[position.line];
  std::uint32_t units = 0;
  while (at < end && units < position.character) {
    const auto length = static_cast<std::uint32_t>(Utf8SequenceAt(text, at));
    units += UnitsOf(length, encoding);
    // An invalid byte has length 0, so at least one byte is stepped over or the loop would not
    // end.
    at += std::max<std::uint32_t>(length, 1);
  }
  return std::min(at, end);
}

CDocument::CPosition CDocument::PositionAt(std::uint32_t offset, EEncoding encoding) const {
  const std::string& text = *textBytes;
  offset = std::min(offset, static_cast<std::uint32_t>(text.size()));
  const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const auto line = static_cast<std::uint32_t>(next - lineStarts.begin() - 1);
  std::uint32_t units = 0;
  for (std::uint32_t at = lineStarts[line]; at < offset;) {
    const auto length = static_cast<std::uint32_t>(Utf8SequenceAt(text, at));
    units += UnitsOf(length, encoding);
    at += std::max<std::uint32_t>(length, 1);
  }
  return CPosition{line, units};
}

// Lines and columns count from 1, columns in bytes, and only "\n" ends a line here, unlike in
// `lineStarts`. The list is built at the first call after an edit.
std::uint32_t CDocument::OffsetOf(Position place) const {
  const std::string& text = *textBytes;
  if (!newlinesIndexed) {
    // The starts after "\n" are among the lines' starts.
    newlineStarts.clear();
    for (const std::uint32_t start : lineStarts) {
      if (start == 0 || text[start - 1] == '\n') newlineStarts.push_back(start);
    }
    newlinesIndexed = true;
  }
  if (place.line == 0) return 0;
  if (place.line > newlineStarts.size()) return static_cast<std::uint32_t>(text.size());
  // The sum is made in 64 bits so that a huge column is clamped to the text's size instead of
  // wrapping.
  const std::uint64_t offset =
      std::uint64_t{newlineStarts[place.line - 1]} + (place.column == 0 ? 0 : place.column - 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, text.size()));
}

// Offsets out of range are clamped; a result over kMaxBytes returns false with text and index
// untouched. `with` must not view this document's own text, which may be reallocated.
bool CDocument::Replace(std::uint32_t begin, std::uint32_t end, std::string_view with) {
  begin = std::min(begin, static_cast<std::uint32_t>(textBytes->size()));
  end = std::clamp(end, begin, static_cast<std::uint32_t>(textBytes->size()));
  if (with.size() > kMaxBytes - (textBytes->size() - (end - begin))) return false;
  const std::size_t size = textBytes->size() - (end - begin) + with.size();
  // Another holder of the string keeps the old text: the edit then goes into a new one.
  if (textBytes.use_count() > 1) {
    auto edited = std::make_shared<std::string>();
    edited->reserve(size);
    edited->append(*textBytes, 0, begin).append(with).append(*textBytes, end);
    textBytes = std::move(edited);
  } else {
    // Room for a while of typing, without the doubling that replace() would reserve.
    if (size > textBytes->capacity()) textBytes->reserve(size + size / 256);
    textBytes->replace(begin, end - begin, with);
  }
  // This reads the new text, so it must follow the edit, while `begin` and `end` are still offsets
  // in the old one.
  IndexEditedLines(begin, end, static_cast<std::uint32_t>(with.size()));
  return true;
}

bool CDocument::IsUtf8() const {
  const std::string& text = *textBytes;
  for (std::size_t at = 0; at < text.size();) {
    const auto length = static_cast<std::uint32_t>(Utf8SequenceAt(text, at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

CDocument::EKind CDocument::KindOf(std::string_view path, std::string_view text) {
  const std::string_view start = text.substr(0, kSniffBytes);
  const std::size_t tpl = start.find("<template>");
  const std::size_t grammar = start.find("<grammar>");
  // A missing tag is npos, the largest value, so a lone tag wins, and of two the earlier. They are
  // equal only when both are missing, and then the path's ending decides.
  if (tpl != grammar) return tpl < grammar ? EKind::kTemplate : EKind::kGrammar;
  if (EndsWith(path, ".tpl")) return EKind::kTemplate;
  if (EndsWith(path, ".grammar")) return EKind::kGrammar;
  return EKind::kOther;
}

}  // namespace Tarv
