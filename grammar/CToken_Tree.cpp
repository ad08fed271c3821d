// SPDX-License-Identifier: MIT
#include "grammar/CToken_Tree.h"

#include "grammar/CGrammar.h"

namespace Tarv {

std::string_view CToken_Tree::Name() const { return grammar->NameOf(index); }

std::uint32_t CToken_Tree::Offset() const { return grammar->Tree(index).nameOffset; }

std::uint32_t CToken_Tree::GetExpansionCount() const { return grammar->Tree(index).expansionCount; }

// `expansion` counts within this tree; adding firstExpansion turns it into an index over the whole
// grammar, so with a first of 5, expansion 2 is entry 7. Trees that share a range reach the same
// entries.
CExpansion_Node CToken_Tree::GetExpansion(std::int32_t expansion) const {
  if (expansion < 0 || static_cast<std::uint32_t>(expansion) >= GetExpansionCount()) {
    throw InvalidIndex();
  }
  const CGrammar::CExpansion_Entry entry = grammar->Expansion(
      grammar->Tree(index).firstExpansion + static_cast<std::uint32_t>(expansion));
  // An empty expansion has no first segment to take the address of, so it gets null.
  const CSegment_Entry* first =
      entry.segmentCount == 0 ? nullptr : &grammar->Segment(entry.firstSegment);
  return CExpansion_Node(first, entry.segmentCount, grammar->Bytes().data());
}

}  // namespace Tarv
