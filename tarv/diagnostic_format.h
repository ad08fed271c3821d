// SPDX-License-Identifier: MIT
#pragma once

// Findings written as compilers write them, shared by Tarv's companion programs so that they
// all print alike:
//
//   letter.grammar:12:7: error: <nonu> is used but not in the token list [unknown-token]
//     <item>a <nonu></item>
//             ^~~~~~
//
// The first line is ToString's; the source line and the caret line follow when the finding
// has a line that exists in `sourceText`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

// Where each line of a file begins, found once: formatting many findings about one file
// then finds each one's line at once instead of counting lines from the start.
class SourceLines {
 public:
  // `text` must outlive this.
  explicit SourceLines(std::string_view text);
  // Line `number` (from 1) without its line end, or false when there is none.
  bool Line(std::uint32_t number, std::string_view& line) const;

 private:
  std::string_view text;
  std::vector<std::size_t> starts;
};

// `text` as a terminal can show it without acting on it: a C0 control but tab, DEL, a C1
// control (also written as UTF-8) and every byte that is not UTF-8 become "\xHH", one for
// each byte; printable UTF-8 stays as it is.
std::string TerminalSafe(std::string_view text);

// The finding's lines, each ending in "\n", its file name, message and line written by
// TerminalSafe (the caret counting an escaped byte as its four columns). With `color`, ANSI escapes
// mark the place, the severity and the caret, as terminals show them.
std::string FormatDiagnostic(const Diagnostic& diagnostic, const SourceLines& source, bool color);
// The same for one finding, counting the lines of `sourceText` for it.
std::string FormatDiagnostic(const Diagnostic& diagnostic, std::string_view sourceText, bool color);

// How many warnings of one file a report shows, and what it says of the rest.
struct WarningLimit {
  static constexpr std::size_t kDefault = 200;
  std::size_t perFile = kDefault;  // 0: every one
  std::string program;             // that writes the report: "tarv-lint"
  std::string showAll;             // how to see them all: "--max-findings=0 shows them all"
};

// The bytes of the file that findings name `file`; empty when they are not at hand.
using SourceTexts = std::function<std::string_view(const std::string& file)>;

// The findings in their order, as FormatDiagnostic writes them, each file's lines counted
// once: every error, the first `limit.perFile` warnings of each file, and each note when
// the finding it follows is shown. Then, for each file whose warnings were left out, one
// line: "PROGRAM: 19,800 more warnings in FILE not shown; SHOW-ALL".
std::string FormatDiagnostics(const std::vector<Diagnostic>& found, const SourceTexts& textOf,
                              bool color, const WarningLimit& limit);

}  // namespace Tarv
