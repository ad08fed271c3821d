// SPDX-License-Identifier: MIT
#include "gen/CDiagnostic_Printer.h"

#include <tarv/diagnostic_format.h>

#include <algorithm>

namespace Tarv {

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
