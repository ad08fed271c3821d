// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string_view>

#include "grammar/CExpansion_Node.h"

namespace Tarv {

class CGrammar;

// A read-only view of one token of a grammar, named as its token list writes it (<noun>),
// with its alternative expansions in file order: an index range of the grammar's
// expansions. May have none. Listings of one name share one range.
class CToken_Tree {
 public:
  class InvalidIndex {};

  CToken_Tree(const CGrammar& storage, std::uint32_t treeIndex)
      : grammar(&storage), index(treeIndex) {}

  std::string_view Name() const;
  // Where the name begins in the grammar's bytes (see CGrammar).
  std::uint32_t Offset() const;
  std::uint32_t Index() const { return index; }
  std::uint32_t GetExpansionCount() const;
  // Throws InvalidIndex unless 0 <= index < GetExpansionCount().
  CExpansion_Node GetExpansion(std::int32_t expansion) const;

  friend bool operator==(const CToken_Tree& a, const CToken_Tree& b) {
    return a.grammar == b.grammar && a.index == b.index;
  }

 private:
  const CGrammar* grammar;
  std::uint32_t index;
};

}  // namespace Tarv
