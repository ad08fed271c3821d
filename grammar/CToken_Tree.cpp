#include "grammar/CToken_Tree.h"

#include <utility>

namespace Tarv {

const CExpansion_Node& CToken_Tree::GetExpansion(std::int32_t index) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetExpansionCount()) {
    throw InvalidIndex();
  }
  return expansions[static_cast<std::size_t>(index)];
}

void CToken_Tree::AddExpansion(CExpansion_Node expansion) {
  expansions.push_back(std::move(expansion));
}

}  // namespace Tarv
