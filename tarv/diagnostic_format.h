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

#include <string>
#include <string_view>

#include "tarv/tarv.h"

namespace Tarv {

// The finding's lines, each ending in "\n". With `color`, ANSI escapes mark the place, the
// severity and the caret, as terminals show them.
std::string FormatDiagnostic(const Diagnostic& diagnostic, std::string_view sourceText, bool color);

}  // namespace Tarv
