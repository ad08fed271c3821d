// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>

namespace Tarv {

// How many bytes of well-formed UTF-8 start at `at` (which must be inside `bytes`): 1 for
// ASCII, 2 to 4 for a longer character, 0 when the byte there starts none. Overlong forms,
// surrogates, values past U+10FFFF and sequences cut short by the end are not well formed.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at);

}  // namespace Tarv
