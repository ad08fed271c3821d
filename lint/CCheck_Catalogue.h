// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace Tarv {

// The checks whose names tarv-lint's findings carry, each with the description that
// tarv-lint's manual page gives it, so that a report can say what a check is about without
// the page at hand. A test keeps this table and the page alike.
class CCheck_Catalogue {
 public:
  struct CCheck {
    std::string_view name;         // as in the findings: "unknown-token"
    std::string_view description;  // the page's paragraph, in plain text
  };

  static std::span<const CCheck> All();
  // The place of the check called `name` in All(), or All().size() when there is none.
  static std::size_t IndexOf(std::string_view name);
};

}  // namespace Tarv
