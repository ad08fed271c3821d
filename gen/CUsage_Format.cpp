// SPDX-License-Identifier: MIT
#include "gen/CUsage_Format.h"

#include <tarv/diagnostic_format.h>

#include <algorithm>
#include <vector>

#include "gen/CRecord_Format.h"

namespace Tarv {

namespace {

// A token column wider than this would push the numbers off most screens.
constexpr std::size_t kMaxTokenColumn = 40;

// The comparison comes before the subtraction because the sizes are unsigned and would wrap. A
// text wider than the column is kept whole: at width 4, "12" gets two spaces and "12345" none.
std::string PaddedLeft(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string PaddedRight(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

std::string CUsage_Format::Table(const Usage& usage, const std::string& grammarFile) {
  std::vector<std::string> tokens;
  tokens.reserve(usage.items.size());
  std::size_t width = 5;  // "TOKEN"
  for (const ItemUsage& item : usage.items) {
    // Measured after escaping, since an escaped byte takes four characters, as in \x1B.
    tokens.push_back(TerminalSafe(item.token));
    // A token past the cap is still printed in full; it pushes out its own row only.
    width = std::max(width, std::min(tokens.back().size(), kMaxTokenColumn));
  }
  const std::string place = TerminalSafe(grammarFile) + ":";
  // The spaces match the row widths below: ITEM fills 4, and COUNT ends a field of 10 after a gap
  // of 2.
  std::string out = PaddedRight("TOKEN", width) + "  ITEM       COUNT  PLACE\n";
  for (std::size_t i = 0; i < usage.items.size(); ++i) {
    const ItemUsage& item = usage.items[i];
    out += PaddedRight(tokens[i], width) + "  " + PaddedLeft(std::to_string(item.item), 4) + "  " +
           PaddedLeft(std::to_string(item.count), 10) + "  " + place +
           std::to_string(item.place.line) + ":" + std::to_string(item.place.column) + "\n";
  }
  return out;
}

// Unlike the table, this has no heading, so a usage without items gives an empty string.
std::string CUsage_Format::JsonLines(const Usage& usage) {
  std::string out;
  for (const ItemUsage& item : usage.items) {
    out += "{\"token\":" + CRecord_Format::JsonString(item.token) +
           ",\"item\":" + std::to_string(item.item) +
           ",\"line\":" + std::to_string(item.place.line) +
           ",\"column\":" + std::to_string(item.place.column) +
           ",\"count\":" + std::to_string(item.count) + "}\n";
  }
  return out;
}

}  // namespace Tarv
