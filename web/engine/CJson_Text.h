// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "tarv/tarv.h"

namespace Tarv {

// The JSON the engine's answers are written in, by hand: the answers are read by
// JSON.parse after a UTF-8 decode, so only quotes, backslashes and control bytes need
// escapes, and other bytes pass through unchanged.
class CJson_Text {
 public:
  static void AppendString(std::string& out, std::string_view text);
  static const char* SeverityName(Severity severity);
};

}  // namespace Tarv
