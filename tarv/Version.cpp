// SPDX-License-Identifier: MIT
#include <string_view>

#include "tarv/tarv.h"

#define TARV_TEXT_OF(number) #number
#define TARV_TEXT(number) TARV_TEXT_OF(number)

namespace Tarv {

// The macros of the library's own build: a program built with other headers still hears
// which library it runs.
std::string_view Version() noexcept {
  return TARV_TEXT(TARV_VERSION_MAJOR) "." TARV_TEXT(TARV_VERSION_MINOR) "." TARV_TEXT(
      TARV_VERSION_PATCH);
}

}  // namespace Tarv
