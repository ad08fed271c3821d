// SPDX-License-Identifier: MIT
#include "tarv/CTrace_Recorder.h"

#include "grammar/CGrammar.h"
#include "tarv/CItem_Places.h"
#include "tarv/CLine_Starts.h"

namespace Tarv {

// References to all five arguments are kept, so each must outlive the recorder; records go
// straight into `into`.
CTrace_Recorder::CTrace_Recorder(const CGrammar& source, const CItem_Places& itemPlaces,
                                 const CLine_Starts& lines, const TraceOptions& traceOptions,
                                 TracedText& into)
    : grammar(source),
      places(itemPlaces),
      templateLines(lines),
      options(traceOptions),
      traced(into) {}

void CTrace_Recorder::BodyToken(std::uint32_t offset, std::uint32_t length) {
  // Kept until the next BodyToken, because Begin at depth 0 and Repeat both take their template
  // place from here.
  bodyBegin = offset;
  bodyEnd = std::size_t{offset} + length;
}

void CTrace_Recorder::Use(EUse use, std::string_view alias, std::int32_t systematic) {
  // Cleared for any other use, so that Begin does not bind the next expansion to an earlier
  // token's alias.
  namedAlias = use == EUse::kNamed ? alias : std::string_view();
  number.reset();
  if (use == EUse::kSystematic) number = static_cast<std::uint32_t>(systematic);
  // A systematic binding hides a named one of the same alias from then on.
  if (use == EUse::kSystematic) named.erase(alias);
}

void CTrace_Recorder::Begin(std::uint32_t tree, std::uint32_t expansion, std::uint32_t depth,
                            std::size_t begin) {
  TraceRecord record;
  record.begin = begin;
  record.end = begin;
  record.token = grammar.NameOf(tree);
  // The item counts from 0 within its tree: with firstExpansion 10, expansion 12 is item 2.
  record.item = expansion - grammar.Tree(tree).firstExpansion;
  record.place = places.Of(expansion);
  record.depth = depth;
  record.systematic = number;
  if (depth == 0) PlaceInTemplate(record);
  if (depth == 0 && !namedAlias.empty()) record.named = namedAlias;
  // Keep stores a copy, so every field but the end must be set by now.
  const std::uint32_t kept = Keep(record);
  if (depth == 0 && !namedAlias.empty()) {
    if (kept == TraceRecord::kNone) {
      // The new binding has no record, and a later Repeat must not point at the record of the
      // binding it replaced.
      named.erase(namedAlias);
    } else {
      named.insert_or_assign(namedAlias, kept);
    }
  }
  // Pushed even when the record was left out, so that each End pops the entry of its own Begin.
  open.push_back(kept);
}

void CTrace_Recorder::End(std::size_t end) {
  // Reached by index, since records begun in the meantime may have moved the vector's storage.
  if (open.back() != TraceRecord::kNone) traced.records[open.back()].end = end;
  open.pop_back();
}

void CTrace_Recorder::Repeat(std::string_view alias, std::size_t begin, std::size_t end) {
  TraceRecord record;
  record.begin = begin;
  record.end = end;
  record.token = alias;
  const auto found = named.find(alias);
  // Without a kept record for the alias, repeats stays at its default.
  if (found != named.end()) record.repeats = found->second;
  PlaceInTemplate(record);
  Keep(record);
}

void CTrace_Recorder::PlaceInTemplate(TraceRecord& record) const {
  record.templateBegin = bodyBegin;
  record.templateEnd = bodyEnd;
  record.templatePlace = templateLines.At(bodyBegin);
}

std::uint32_t CTrace_Recorder::Keep(const TraceRecord& record) {
  // Only the beginning is tested: with firstBytes 100, a record from 99 to 150 is kept whole. One
  // record left out marks the trace incomplete for good.
  if (record.begin >= options.firstBytes || traced.records.size() >= options.maxRecords) {
    traced.complete = false;
    return TraceRecord::kNone;
  }
  traced.records.push_back(record);
  return static_cast<std::uint32_t>(traced.records.size() - 1);
}

}  // namespace Tarv
