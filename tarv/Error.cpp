// SPDX-License-Identifier: MIT
#include <string>
#include <utility>

#include "tarv/tarv.h"

namespace Tarv {

namespace {

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

// std::runtime_error needs its text before the members exist.
std::string Summary(const std::vector<Diagnostic>& diagnostics) {
  if (diagnostics.empty()) {
    return "tarv: failed";
  }
  std::string text = ToString(diagnostics.front());
  if (diagnostics.size() > 1) {
    text += " (and ";
    text += std::to_string(diagnostics.size() - 1);
    text += " more)";
  }
  return text;
}

}  // namespace

std::string ToString(const Diagnostic& diagnostic) {
  std::string text = diagnostic.file;
  if (diagnostic.begin.line != 0) {
    // Appended piece by piece: GCC 12 at -O3 takes "x" + std::string for an overlapping copy.
    text += ':';
    text += std::to_string(diagnostic.begin.line);
    text += ':';
    text += std::to_string(diagnostic.begin.column);
  }
  text += ": ";
  text += SeverityName(diagnostic.severity);
  text += ": " + diagnostic.message;
  if (!diagnostic.check.empty()) {
    text += " [" + diagnostic.check + "]";
  }
  return text;
}

Error::Error(std::vector<Diagnostic> found)
    : std::runtime_error(Summary(found)), diagnostics(std::move(found)) {}

}  // namespace Tarv
