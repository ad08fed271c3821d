// SPDX-License-Identifier: MIT
#include "tarv/CItem_Places.h"

#include <string_view>

namespace Tarv {

namespace {

constexpr std::string_view kItemOpen = "<item>";

}  // namespace

CItem_Places::CItem_Places(const std::vector<std::uint32_t>& itemTexts, std::string_view fileBytes)
    : texts(itemTexts), lines(fileBytes) {}

Position CItem_Places::Of(std::uint32_t expansion) const {
  const std::size_t text = expansion < texts.size() ? texts[expansion] : 0;
  return lines.At(text >= kItemOpen.size() ? text - kItemOpen.size() : 0);
}

}  // namespace Tarv
