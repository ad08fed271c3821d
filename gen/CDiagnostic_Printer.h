// SPDX-License-Identifier: MIT
#pragma once

#include <tarv/tarv.h>

#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// Writes findings with the formatter tarv-lint uses, each under the line of its file when
// that file's bytes are at hand, so that both programs print alike.
class CDiagnostic_Printer {
 public:
  // With `color`, the marks of a terminal that show severities in colour.
  explicit CDiagnostic_Printer(bool useColor) : color(useColor) {}

  // The files whose lines are shown under their findings; they must outlive the printer.
  void AddSource(const Source& source) { sources.push_back(&source); }

  std::string Format(const Diagnostic& diagnostic) const;
  // Every error, and the first 200 warnings of each file, the rest counted in a line.
  std::string Format(const std::vector<Diagnostic>& diagnostics) const;

 private:
  // The bytes of the file with that name; empty when it is not at hand.
  std::string_view TextOf(const std::string& file) const;

  bool color;
  std::vector<const Source*> sources;
};

}  // namespace Tarv
