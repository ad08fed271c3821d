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

// How many bytes of well-formed UTF-8 start at `at`: 1 for ASCII, 2 to 4 for a longer
// character, 0 when the byte there starts none (overlong forms and surrogates included).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// A C0 control but tab, DEL, or a C1 control written as UTF-8: bytes a terminal acts on.
bool IsControl(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return (lead < 0x20 && lead != '\t') || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// One character of a text as a terminal is shown it: itself, or each of its bytes as \xHH
// when it is a control or not UTF-8.
struct CShownCharacter {
  std::size_t bytes;  // of the text
  bool escaped;
};

CShownCharacter ShownCharacterAt(std::string_view text, std::size_t at) {
  const std::size_t length = CharacterLength(text, at);
  if (length == 0) return {1, true};
  return {length, IsControl(text.substr(at, length))};
}

void AppendEscaped(std::string_view bytes, std::string& to) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    to += "\\x";
    to += kHex[value >> 4];
    to += kHex[value & 0xF];
  }
}

// The index of the last byte of the range on this line: the finding's end when it is on the
// same line, else the line's end.
std::size_t RangeLast(std::string_view line, const Diagnostic& diagnostic, std::size_t first) {
  if (diagnostic.end.line == diagnostic.begin.line &&
      diagnostic.end.column > diagnostic.begin.column) {
    return std::min<std::size_t>(diagnostic.end.column - 1, line.size() == 0 ? 0 : line.size() - 1);
  }
  if (diagnostic.end.line > diagnostic.begin.line && !line.empty()) return line.size() - 1;
  return first;
}

// The line as shown, and under it blanks up to the range (tabs kept, so the caret lines up
// under tabs too), then "^" and a "~" for every further column of the range on this line.
struct CMarkedLine {
  std::string shown;
  std::string caret;
};

CMarkedLine MarkLine(std::string_view line, const Diagnostic& diagnostic) {
  const std::size_t first = std::min<std::size_t>(diagnostic.begin.column - 1, line.size());
  const std::size_t last = RangeLast(line, diagnostic, first);
  CMarkedLine marked;
  for (std::size_t at = 0; at < line.size();) {
    const CShownCharacter character = ShownCharacterAt(line, at);
    const std::string_view bytes = line.substr(at, character.bytes);
    const std::size_t width = character.escaped ? 4 * bytes.size() : 1;
    if (character.escaped) {
      AppendEscaped(bytes, marked.shown);
    } else {
      marked.shown += bytes;
    }
    if (at + bytes.size() <= first) {
      marked.caret.append(width, bytes == "\t" ? '\t' : ' ');
    } else if (at <= last) {
      marked.caret += at <= first ? '^' : '~';
      marked.caret.append(width - 1, '~');
    }
    at += bytes.size();
  }
  if (first == line.size()) marked.caret += '^';
  return marked;
}

}  // namespace

std::string TerminalSafe(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const CShownCharacter character = ShownCharacterAt(text, at);
    if (character.escaped) {
      AppendEscaped(text.substr(at, character.bytes), shown);
    } else {
      shown.append(text, at, character.bytes);
    }
    at += character.bytes;
  }
  return shown;
}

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
  std::string place = TerminalSafe(diagnostic.file);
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
  paint(kBold, TerminalSafe(diagnostic.message));
  if (!diagnostic.check.empty()) text += " [" + TerminalSafe(diagnostic.check) + "]";
  text += '\n';

  std::string_view line;
  if (diagnostic.begin.line == 0 || diagnostic.begin.column == 0 ||
      !source.Line(diagnostic.begin.line, line)) {
    return text;
  }
  const CMarkedLine marked = MarkLine(line, diagnostic);
  text += marked.shown;
  text += '\n';
  paint(kGreen, marked.caret);
  text += '\n';
  return text;
}

}  // namespace Tarv
