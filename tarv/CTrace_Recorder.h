// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "generator/CText_Generator.h"
#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;
class CItem_Places;
class CLine_Starts;

// Makes the records of one text's trace from what its generator tells, within the bounds
// of TraceOptions.
class CTrace_Recorder : public CExpansion_Listener {
 public:
  CTrace_Recorder(const CGrammar& grammar, const CItem_Places& places,
                  const CLine_Starts& templateLines, const TraceOptions& options,
                  TracedText& traced);

  void BodyToken(std::uint32_t offset, std::uint32_t length) override;
  void Use(EUse use, std::string_view alias, std::int32_t number) override;
  void Begin(std::uint32_t tree, std::uint32_t expansion, std::uint32_t depth,
             std::size_t begin) override;
  void End(std::size_t end) override;
  void Repeat(std::string_view alias, std::size_t begin, std::size_t end) override;

 private:
  // Appends a record, or leaves it out past the bounds; its index, or kNone.
  std::uint32_t Keep(const TraceRecord& record);
  // Gives a record of depth 0 the place of the body token now expanding.
  void PlaceInTemplate(TraceRecord& record) const;

  const CGrammar& grammar;
  const CItem_Places& places;
  const CLine_Starts& templateLines;
  const TraceOptions& options;
  TracedText& traced;
  // The records begun and not ended, innermost last (kNone: left out).
  std::vector<std::uint32_t> open;
  // The body token now expanding: its bytes in the template.
  std::size_t bodyBegin = 0;
  std::size_t bodyEnd = 0;
  // What the body token now expanding is: the alias a named target gets, the systematic
  // number every record under it carries.
  std::string_view namedAlias;
  std::optional<std::uint32_t> number;
  // Each named alias's record, the latest binding's, as the generator's bindings.
  std::unordered_map<std::string_view, std::uint32_t> named;
};

}  // namespace Tarv
