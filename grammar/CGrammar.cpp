#include "grammar/CGrammar.h"

#include <utility>

namespace Tarv {

CToken_Tree& CGrammar::GetTokenTree(std::int32_t index) {
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetTokenTreeCount()) {
    throw InvalidIndex();
  }
  return tokenTrees[static_cast<std::size_t>(index)];
}

const CToken_Tree& CGrammar::GetTokenTree(std::int32_t index) const {
  return const_cast<CGrammar&>(*this).GetTokenTree(index);
}

const CToken_Tree& CGrammar::FindTokenTree(const std::string& name) const {
  // Searching from the back finds the last match first.
  for (auto tree = tokenTrees.rbegin(); tree != tokenTrees.rend(); ++tree) {
    if (tree->name == name) {
      return *tree;
    }
  }
  throw TokenNotFound();
}

void CGrammar::AddTokenTree(CToken_Tree tree) { tokenTrees.push_back(std::move(tree)); }

}  // namespace Tarv
