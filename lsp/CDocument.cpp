// SPDX-License-Identifier: MIT
#include "lsp/CDocument.h"

#include <algorithm>

#include "tarv/Utf8.h"

namespace Tarv {

namespace {

// The units one character of `length` bytes (0: an invalid byte, shown as U+FFFD) takes.
std::uint32_t UnitsOf(std::uint32_t length, CDocument::EEncoding encoding) {
  if (encoding == CDocument::EEncoding::kUtf8) return length == 0 ? 3 : length;
  return length == 4 ? 2 : 1;
}

constexpr std::size_t kSniffBytes = 1024;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

CDocument::CDocument(std::string initial) : text(std::move(initial)) { IndexLines(); }

void CDocument::IndexLines() {
  lineStarts.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      lineStarts.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  newlinesIndexed = false;
}

std::uint32_t CDocument::LineEnd(std::uint32_t line) const {
  std::uint32_t end =
      line + 1 < lineStarts.size() ? lineStarts[line + 1] : static_cast<std::uint32_t>(text.size());
  if (end > lineStarts[line] && text[end - 1] == '\n') --end;
  if (end > lineStarts[line] && text[end - 1] == '\r') --end;
  return end;
}

std::uint32_t CDocument::OffsetAt(CPosition position, EEncoding encoding) const {
  if (position.line >= lineStarts.size()) return static_cast<std::uint32_t>(text.size());
  const std::uint32_t end = LineEnd(position.line);
  std::uint32_t at = lineStarts[position.line];
  std::uint32_t units = 0;
  while (at < end && units < position.character) {
    const auto length = static_cast<std::uint32_t>(Utf8SequenceAt(text, at));
    units += UnitsOf(length, encoding);
    at += std::max<std::uint32_t>(length, 1);
  }
  return std::min(at, end);
}

CDocument::CPosition CDocument::PositionAt(std::uint32_t offset, EEncoding encoding) const {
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

std::uint32_t CDocument::OffsetOf(Position place) const {
  if (!newlinesIndexed) {
    newlineStarts.assign(1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') newlineStarts.push_back(static_cast<std::uint32_t>(i + 1));
    }
    newlinesIndexed = true;
  }
  if (place.line == 0) return 0;
  if (place.line > newlineStarts.size()) return static_cast<std::uint32_t>(text.size());
  const std::uint64_t offset =
      std::uint64_t{newlineStarts[place.line - 1]} + (place.column == 0 ? 0 : place.column - 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, text.size()));
}

void CDocument::Replace(std::uint32_t begin, std::uint32_t end, std::string_view with) {
  begin = std::min(begin, static_cast<std::uint32_t>(text.size()));
  end = std::clamp(end, begin, static_cast<std::uint32_t>(text.size()));
  text.replace(begin, end - begin, with);
  IndexLines();
}

bool CDocument::IsUtf8() const {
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
  if (tpl != grammar) return tpl < grammar ? EKind::kTemplate : EKind::kGrammar;
  if (EndsWith(path, ".tpl")) return EKind::kTemplate;
  if (EndsWith(path, ".grammar")) return EKind::kGrammar;
  return EKind::kOther;
}

}  // namespace Tarv
