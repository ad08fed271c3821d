// SPDX-License-Identifier: MIT
#include "gen/CDiagnostic_Printer.h"

#include <tarv/diagnostic_format.h>

#include <algorithm>

namespace Tarv {

std::string CDiagnostic_Printer::Format(const Diagnostic& diagnostic) const {
  // The warning limit of the other overload plays no part here: a single finding is formatted
  // whatever its severity.
  return FormatDiagnostic(diagnostic, TextOf(diagnostic.file), color);
}

std::string CDiagnostic_Printer::Format(const std::vector<Diagnostic>& diagnostics) const {
  const WarningLimit limit{WarningLimit::kDefault, "tarv-gen",
                           "tarv-lint --max-findings=0 shows them all"};
  // Findings may come from different files, so the formatter gets a lookup by name instead of one
  // text.
  return FormatDiagnostics(
      diagnostics, [this](const std::string& file) { return TextOf(file); }, color, limit);
}

std::string_view CDiagnostic_Printer::TextOf(const std::string& file) const {
  // Names must match exactly, so "./a" does not find "a"; of two sources with one name, the first
  // added wins.
  const auto found = std::find_if(sources.begin(), sources.end(),
                                  [&](const Source* source) { return source->Name() == file; });
  // An unknown file and an empty one look the same to the caller.
  return found == sources.end() ? std::string_view() : std::string_view((*found)->Bytes());
}

}  // namespace Tarv
