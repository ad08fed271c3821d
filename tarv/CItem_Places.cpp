// SPDX-License-Identifier: MIT
#include "tarv/CItem_Places.h"

#include <algorithm>
#include <string_view>

#include "grammar/CGrammar.h"

namespace Tarv {

namespace {

constexpr std::string_view kItemOpen = "<item>";

}  // namespace

CItem_Places::CItem_Places(const CGrammar& source, std::string_view fileBytes) : grammar(source) {
  lineStarts.push_back(0);
  for (std::size_t at = fileBytes.find('\n'); at != std::string_view::npos;
       at = fileBytes.find('\n', at + 1)) {
    lineStarts.push_back(at + 1);
  }
}

Position CItem_Places::Of(std::uint32_t expansion) const {
  const std::size_t text = grammar.Expansion(expansion).offset;
  const std::size_t open = text >= kItemOpen.size() ? text - kItemOpen.size() : 0;
  const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), open);
  const auto line = static_cast<std::size_t>(next - lineStarts.begin());
  return {static_cast<std::uint32_t>(line),
          static_cast<std::uint32_t>(open - lineStarts[line - 1] + 1)};
}

}  // namespace Tarv
