// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace Tarv {

// Parses one message's body as nlohmann::json::parse does, but moves each string into the
// value it becomes instead of copying it there: a didOpen carries the editor's whole file,
// and the parser's copy held it twice over beside the body.
class CJson_Reader {
 public:
  using json = nlohmann::json;

  // The value, or a discarded one (is_discarded()) when `text` is not JSON.
  static json Parse(std::string_view text);
};

}  // namespace Tarv
