// SPDX-License-Identifier: MIT
#include "tarv/diagnostic_format.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarv {

namespace {

constexpr std::string_view kBold = "\033[1m";
constexpr std::string_view kReset = "\033[0m";
constexpr std::string_view kGreen = "\033[1;32m";

std::string_view SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
    case Severity::kError: break;
  }
  return "error";
}

std::string_view SeverityColor(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return "\033[1;35m";
    case Severity::kNote: return "\033[1;36m";
    case Severity::kError: break;
  }
  return "\033[1;31m";
}

// Bytes that would break the caret's alignment or the terminal are shown as one blank.
std::string Printable(std::string_view line) {
  std::string shown(line);
  for (char& byte : shown) {
    const auto value = static_cast<unsigned char>(byte);
    if (value != '\t' && (value < 0x20 || value == 0x7f)) byte = ' ';
  }
  return shown;
}

// Blanks up to the column (tabs kept, so the caret lines up under tabs too), then "^" and a
// "~" for every further byte of the range on this line.
std::string CaretLine(std::string_view line, const Diagnostic& diagnostic) {
  const std::size_t first = std::min<std::size_t>(diagnostic.begin.column - 1, line.size());
  std::string caret;
  for (std::size_t i = 0; i < first; ++i) caret += line[i] == '\t' ? '\t' : ' ';
  std::size_t last = first;
  if (diagnostic.end.line == diagnostic.begin.line &&
      diagnostic.end.column > diagnostic.begin.column) {
    last = std::min<std::size_t>(diagnostic.end.column - 1, line.size() == 0 ? 0 : line.size() - 1);
  } else if (diagnostic.end.line > diagnostic.begin.line && !line.empty()) {
    last = line.size() - 1;
  }
  caret += '^';
  if (last > first) caret.append(last - first, '~');
  return caret;
}

}  // namespace

SourceLines::SourceLines(std::string_view sourceText) : text(sourceText) {
  starts.push_back(0);
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
}

bool SourceLines::Line(std::uint32_t number, std::string_view& line) const {
  if (number == 0 || number > starts.size()) return false;
  const std::size_t start = starts[number - 1];
  const std::size_t end = number < starts.size() ? starts[number] - 1 : text.size();
  line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

std::string FormatDiagnostic(const Diagnostic& diagnostic, std::string_view sourceText,
                             bool color) {
  return FormatDiagnostic(diagnostic, SourceLines(sourceText), color);
}

std::string FormatDiagnostic(const Diagnostic& diagnostic, const SourceLines& source, bool color) {
  std::string text;
  const auto paint = [&](std::string_view escape, std::string_view words) {
    if (color) text += escape;
    text += words;
    if (color) text += kReset;
  };
  std::string place = diagnostic.file;
  if (diagnostic.begin.line != 0) {
    // Piece by piece: GCC 12 at -O3 warns of an overlapping copy in ":" + std::string.
    place += ':';
    place += std::to_string(diagnostic.begin.line);
    place += ':';
    place += std::to_string(diagnostic.begin.column);
  }
  paint(kBold, place + ":");
  text += ' ';
  paint(SeverityColor(diagnostic.severity), std::string(SeverityWord(diagnostic.severity)) + ":");
  text += ' ';
  paint(kBold, diagnostic.message);
  if (!diagnostic.check.empty()) text += " [" + diagnostic.check + "]";
  text += '\n';

  std::string_view line;
  if (diagnostic.begin.line == 0 || diagnostic.begin.column == 0 ||
      !source.Line(diagnostic.begin.line, line)) {
    return text;
  }
  text += Printable(line);
  text += '\n';
  paint(kGreen, CaretLine(line, diagnostic));
  text += '\n';
  return text;
}

}  // namespace Tarv
