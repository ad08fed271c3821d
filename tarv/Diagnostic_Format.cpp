// SPDX-License-Identifier: MIT
#include "tarv/diagnostic_format.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tarv/Utf8.h"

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
  const std::size_t length = Utf8SequenceAt(text, at);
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

// Bytes of context shown on either side of a range, and of the range itself: a line of a
// generated file can run to megabytes, and a finding on it must stay a few lines long.
constexpr std::size_t kContextBytes = 80;
constexpr std::size_t kRangeBytes = 160;
constexpr std::string_view kCut = "\xE2\x80\xA6";  // "…", one column

// Where the shown part of a line begins: kContextBytes before the range, moved back to the
// start of a character (at most three bytes) so that none is cut in two.
std::size_t WindowStart(std::string_view line, std::size_t first) {
  if (first <= kContextBytes) return 0;
  std::size_t start = first - kContextBytes;
  for (int step = 0;
       step < 3 && start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80; ++step) {
    --start;
  }
  return start;
}

// The line as shown, and under it blanks up to the range (tabs kept, so the caret lines up
// under tabs too), then "^" and a "~" for every further column of the range on this line.
struct CMarkedLine {
  std::string shown;
  std::string caret;
};

// Appends one character to the shown line and its columns to the caret line: blanks before
// the range, "^" and "~" in it, nothing after it.
void MarkCharacter(std::string_view bytes, bool escaped, char mark, CMarkedLine& marked) {
  if (escaped) {
    AppendEscaped(bytes, marked.shown);
  } else {
    marked.shown += bytes;
  }
  const std::size_t width = escaped ? 4 * bytes.size() : 1;
  if (mark == ' ') {
    marked.caret.append(width, bytes == "\t" ? '\t' : ' ');
  } else if (mark != '\0') {
    marked.caret += mark;
    marked.caret.append(width - 1, '~');
  }
}

CMarkedLine MarkLine(std::string_view line, const Diagnostic& diagnostic) {
  const std::size_t first = std::min<std::size_t>(diagnostic.begin.column - 1, line.size());
  const std::size_t last = std::min(RangeLast(line, diagnostic, first), first + kRangeBytes - 1);
  const std::size_t end = std::min(line.size(), last + 1 + kContextBytes);
  std::size_t at = WindowStart(line, first);
  CMarkedLine marked;
  if (at > 0) {
    marked.shown += kCut;
    marked.caret += ' ';
  }
  while (at < end) {
    const CShownCharacter character = ShownCharacterAt(line, at);
    const char mark = at + character.bytes <= first ? ' '
                      : at <= first                 ? '^'
                      : at <= last                  ? '~'
                                                    : '\0';
    MarkCharacter(line.substr(at, character.bytes), character.escaped, mark, marked);
    at += character.bytes;
  }
  if (first == line.size()) marked.caret += '^';
  if (at < line.size()) marked.shown += kCut;
  return marked;
}

// A count as people read it: 19,800.
std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits;
}

// What a report keeps of each file it names: its lines, and how many of its warnings it
// showed and left out.
struct CReported_File {
  explicit CReported_File(std::string_view text) : lines(text) {}
  SourceLines lines;
  std::size_t shown = 0;
  std::size_t cut = 0;
};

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

namespace Tarv {

std::string FormatDiagnostics(const std::vector<Diagnostic>& found, const SourceTexts& textOf,
                              bool color, const WarningLimit& limit) {
  std::map<std::string, CReported_File> files;
  std::vector<const std::string*> order;  // of the files, as first named
  std::string text;
  bool shown = true;  // the last error or warning was, so its notes are
  for (const Diagnostic& diagnostic : found) {
    auto file = files.find(diagnostic.file);
    if (file == files.end()) {
      file = files.emplace(diagnostic.file, CReported_File(textOf(diagnostic.file))).first;
      order.push_back(&file->first);
    }
    if (diagnostic.severity == Severity::kWarning) {
      shown = limit.perFile == 0 || file->second.shown < limit.perFile;
      ++(shown ? file->second.shown : file->second.cut);
    } else if (diagnostic.severity == Severity::kError) {
      shown = true;
    }
    if (shown) text += FormatDiagnostic(diagnostic, file->second.lines, color);
  }
  for (const std::string* name : order) {
    const std::size_t cut = files.at(*name).cut;
    if (cut == 0) continue;
    text += limit.program + ": " + Grouped(cut) +
            (cut == 1 ? " more warning in " : " more warnings in ") + TerminalSafe(*name) +
            " not shown; " + limit.showAll + "\n";
  }
  return text;
}

}  // namespace Tarv
