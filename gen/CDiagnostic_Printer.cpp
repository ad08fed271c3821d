// SPDX-License-Identifier: MIT
#include "gen/CDiagnostic_Printer.h"

#include <tarv/diagnostic_format.h>

#include <algorithm>
#include <utility>

namespace Tarv {

std::string CDiagnostic_Printer::Format(const Diagnostic& diagnostic) const {
  return FormatDiagnostic(diagnostic, TextOf(diagnostic.file), color);
}

std::string CDiagnostic_Printer::Format(const std::vector<Diagnostic>& diagnostics) const {
  // Each file's lines are counted once for all its findings.
  std::vector<std::pair<std::string, SourceLines>> lines;
  std::string out;
  for (const Diagnostic& diagnostic : diagnostics) {
    auto counted = std::find_if(lines.begin(), lines.end(),
                                [&](const auto& file) { return file.first == diagnostic.file; });
    if (counted == lines.end()) {
      lines.emplace_back(diagnostic.file, SourceLines(TextOf(diagnostic.file)));
      counted = lines.end() - 1;
    }
    out += FormatDiagnostic(diagnostic, counted->second, color);
  }
  return out;
}

std::string_view CDiagnostic_Printer::TextOf(const std::string& file) const {
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const Source* source) { return source->Name() == file; });
  return found == sources.end() ? std::string_view() : std::string_view((*found)->Bytes());
}

}  // namespace Tarv
