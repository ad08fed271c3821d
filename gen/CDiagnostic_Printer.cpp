// SPDX-License-Identifier: MIT
#include "gen/CDiagnostic_Printer.h"

#include <algorithm>

namespace Tarv {

namespace {

// Stands in for the shared formatter of tarv-lint until both print through it.
constexpr std::size_t kMaxShownLine = 400;

const char* SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::kWarning:
      return "warning";
    case Severity::kNote:
      return "note";
    case Severity::kError:
      break;
  }
  return "error";
}

std::string Place(const Diagnostic& diagnostic) {
  std::string place = diagnostic.file;
  if (diagnostic.begin.line > 0) {
    place += ':';
    place += std::to_string(diagnostic.begin.line);
    if (diagnostic.begin.column > 0) {
      place += ':';
      place += std::to_string(diagnostic.begin.column);
    }
  }
  return place;
}

// Line `line` (from 1) of `bytes`, without its line end; false when there are fewer lines.
bool FindLine(std::string_view bytes, std::uint32_t line, std::string_view& text) {
  std::size_t start = 0;
  for (std::uint32_t at = 1; at < line; ++at) {
    start = bytes.find('\n', start);
    if (start == std::string_view::npos) return false;
    ++start;
  }
  std::size_t stop = std::min(bytes.find('\n', start), bytes.size());
  if (stop > start && bytes[stop - 1] == '\r') --stop;
  text = bytes.substr(start, stop - start);
  return true;
}

// "   22 | the line" and "      |    ^~~~", the marks under the columns of the range. Tabs
// before the range are copied, so that the marks stand under it in any tab width.
std::string Excerpt(const Diagnostic& diagnostic, std::string_view line) {
  const std::string number = std::to_string(diagnostic.begin.line);
  const std::string gutter(std::max<std::size_t>(5, number.size()) - number.size(), ' ');
  std::string out = gutter + number + " | " + std::string(line) + "\n";
  const std::size_t from = std::min<std::size_t>(diagnostic.begin.column - 1, line.size());
  std::size_t to = line.size();  // one past the last marked byte
  if (diagnostic.end.line == diagnostic.begin.line &&
      diagnostic.end.column >= diagnostic.begin.column) {
    to = std::min<std::size_t>(diagnostic.end.column, line.size());
  }
  std::string marks;
  for (std::size_t i = 0; i < from; ++i) marks += line[i] == '\t' ? '\t' : ' ';
  marks += '^';
  if (to > from + 1) marks += std::string(to - from - 1, '~');
  out += std::string(gutter.size() + number.size(), ' ') + " | " + marks + "\n";
  return out;
}

std::string FormatDiagnostic(const Diagnostic& diagnostic, std::string_view sourceText,
                             bool /*color*/) {
  std::string out =
      Place(diagnostic) + ": " + SeverityWord(diagnostic.severity) + ": " + diagnostic.message;
  if (!diagnostic.check.empty()) out += " [" + diagnostic.check + "]";
  out += "\n";
  std::string_view line;
  if (diagnostic.begin.line > 0 && diagnostic.begin.column > 0 &&
      FindLine(sourceText, diagnostic.begin.line, line) && line.size() <= kMaxShownLine) {
    out += Excerpt(diagnostic, line);
  }
  return out;
}

}  // namespace

std::string CDiagnostic_Printer::Format(const Diagnostic& diagnostic) const {
  return FormatDiagnostic(diagnostic, TextOf(diagnostic.file), color);
}

std::string CDiagnostic_Printer::Format(const std::vector<Diagnostic>& diagnostics) const {
  std::string out;
  for (const Diagnostic& diagnostic : diagnostics) out += Format(diagnostic);
  return out;
}

std::string_view CDiagnostic_Printer::TextOf(const std::string& file) const {
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const Source* source) { return source->Name() == file; });
  return found == sources.end() ? std::string_view() : std::string_view((*found)->Bytes());
}

}  // namespace Tarv
