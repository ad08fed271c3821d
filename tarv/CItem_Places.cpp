// SPDX-License-Identifier: MIT
#include "tarv/CItem_Places.h"

#include <string_view>

#include "grammar/CGrammar.h"

namespace Tarv {

namespace {

constexpr std::string_view kItemOpen = "<item>";

}  // namespace

CItem_Places::CItem_Places(const CGrammar& source, std::string_view fileBytes)
    : grammar(source), lines(fileBytes) {}

Position CItem_Places::Of(std::uint32_t expansion) const {
  const std::size_t text = grammar.Expansion(expansion).offset;
  return lines.At(text >= kItemOpen.size() ? text - kItemOpen.size() : 0);
}

}  // namespace Tarv
