// SPDX-License-Identifier: MIT
#include "tarv/CUsage_Counter.h"

#include <algorithm>
#include <string>

#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "tarv/CItem_Places.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

// The highest end of any tree's run of expansions: runs starting at 0 with 3 and at 3 with 2 give
// 5. Sizing counts by it lets every expansion index of the grammar be used directly.
std::size_t ExpansionCountOf(const CGrammar& grammar) {
  std::size_t count = 0;
  for (std::uint32_t tree = 0; tree < grammar.GetTokenTreeCount(); ++tree) {
    const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
    count = std::max<std::size_t>(count, std::size_t{entry.firstExpansion} + entry.expansionCount);
  }
  return count;
}

// The tree a token of the body expands: a simple token's own, a compound token's target.
std::uint32_t TreeOfBodyToken(const CGrammar& grammar, const CSegment_Entry& segment,
                              std::string_view text) {
  switch (segment.Kind()) {
    case ESegment_Kind::kToken: return grammar.FindTree(text);
    case ESegment_Kind::kNamed:
    case ESegment_Kind::kSystematic:
      return grammar.FindTree(CTagFile_Manager::GetCompoundTarget(std::string(text)));
    // Other segments, such as literal text, expand nothing, and reach ignores kNoTree.
    default: return CGrammar::kNoTree;
  }
}

}  // namespace

CUsage_Counter::CUsage_Counter(const CGrammar& source)
    : grammar(source), counts(ExpansionCountOf(source), 0) {}

// Walks the grammar from the template's body tokens, following the links in every expansion of
// each tree found, whether or not a text ever chose it. The result holds 1 for each tree reached,
// by tree index.
std::vector<std::uint8_t> CUsage_Counter::Reachable(const CTemplate& source) const {
  std::vector<std::uint8_t> reached(grammar.GetTokenTreeCount(), 0);
  std::vector<std::uint32_t> pending;
  const auto reach = [&](std::uint32_t tree) {
    if (tree != CGrammar::kNoTree && reached[tree] == 0) {
      // Marked before it is queued, so a tree enters pending at most once and a grammar whose
      // tokens refer to each other in a circle still ends the walk.
      reached[tree] = 1;
      pending.push_back(tree);
    }
  };
  for (std::uint32_t i = 0; i < source.GetSegmentCount(); ++i) {
    const CSegment_Entry& segment = source.Segment(i);
    reach(TreeOfBodyToken(grammar, segment, source.Bytes().substr(segment.offset, segment.length)));
  }
  while (!pending.empty()) {
    // The reference is into the grammar, not into pending, so it survives the pop and the pushes
    // below.
    const CGrammar::CTree_Entry& entry = grammar.Tree(pending.back());
    pending.pop_back();
    for (std::uint32_t e = 0; e < entry.expansionCount; ++e) {
      const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(entry.firstExpansion + e);
      for (std::uint32_t s = 0; s < expansion.segmentCount; ++s) {
        const CSegment_Entry& segment = grammar.Segment(expansion.firstSegment + s);
        // The link is read as a tree index only where the segment says it has one.
        if (segment.IsLinked()) reach(segment.link);
      }
    }
  }
  return reached;
}

void CUsage_Counter::Report(const CTemplate& source, const CItem_Places& places,
                            Usage& usage) const {
  const std::vector<std::uint8_t> reached = Reachable(source);
  for (std::uint32_t tree = 0; tree < grammar.GetTokenTreeCount(); ++tree) {
    // Trees the template cannot reach are left out, while a reachable item is listed even with a
    // count of 0, which shows what could have been used but was not.
    if (reached[tree] == 0) continue;
    const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
    for (std::uint32_t item = 0; item < entry.expansionCount; ++item) {
      // Two numberings meet here: the report names the item by its position within the tree, while
      // places and counts are indexed across the whole grammar. Item 2 of a tree starting at 10 is
      // expansion 12.
      const std::uint32_t expansion = entry.firstExpansion + item;
      usage.items.push_back({grammar.NameOf(tree), item, places.Of(expansion), counts[expansion]});
    }
  }
  usage.expansions = expansions;
}

}  // namespace Tarv
