// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "generator/CText_Generator.h"
#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;
class CItem_Places;
class CTemplate;

// Counts the items that a generator's expansions choose, over any number of texts, with one
// counter per item of the grammar and nothing kept of the texts.
class CUsage_Counter : public CExpansion_Listener {
 public:
  explicit CUsage_Counter(const CGrammar& grammar);

  void BodyToken(std::uint32_t, std::uint32_t) override {}
  void Use(EUse, std::string_view, std::int32_t) override {}
  void Begin(std::uint32_t, std::uint32_t expansion, std::uint32_t, std::size_t) override {
    ++counts[expansion];
    ++expansions;
  }
  void End(std::size_t) override {}
  void Repeat(std::string_view, std::size_t, std::size_t) override {}

  // Fills `usage` with the counts of every item of the trees the template reaches, and the
  // number of expansions counted.
  void Report(const CTemplate& source, const CItem_Places& places, Usage& usage) const;

 private:
  // Per tree: whether the template's body names it, or an item of a tree it reaches does.
  // Linear in the body and the grammar's segments.
  std::vector<std::uint8_t> Reachable(const CTemplate& source) const;

  const CGrammar& grammar;
  std::vector<std::uint64_t> counts;  // per expansion of the grammar
  std::uint64_t expansions = 0;
};

}  // namespace Tarv
