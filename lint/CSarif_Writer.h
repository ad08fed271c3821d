// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tarv/diagnostic_format.h"
#include "tarv/tarv.h"

namespace Tarv {

// Findings as one SARIF 2.1.0 log, the format code-scanning services and editors read: one
// run of tarv-lint, whose rules are the checks with their descriptions, and a result for
// each error and warning with its rule, level, message and region. The notes that follow a
// finding are its related locations, each with its message; a note that follows none is a
// result of its own, at level "note".
class CSarif_Writer {
 public:
  // Columns are counted in Unicode code points, as the log says, from the lines that
  // `textOf` gives; without a file's text, a byte is taken for a code point. Throws
  // std::bad_alloc when memory runs out, and allocates only through std::string.
  static std::string Log(const std::vector<Diagnostic>& found, const SourceTexts& textOf,
                         std::string_view version);
};

}  // namespace Tarv
