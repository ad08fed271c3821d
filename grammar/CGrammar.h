#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/CToken_Tree.h"

namespace Tarv {

// A loaded grammar: one token tree per token-list entry, in token-list order.
class CGrammar {
 public:
  class InvalidIndex {};
  class TokenNotFound {};

  std::uint32_t GetTokenTreeCount() const {
    return static_cast<std::uint32_t>(tokenTrees.size());
  }
  // The stored tree, modifiable; throws InvalidIndex unless 0 <= index < GetTokenTreeCount().
  CToken_Tree& GetTokenTree(std::int32_t index);
  const CToken_Tree& GetTokenTree(std::int32_t index) const;
  // The last tree whose name equals `name` byte for byte, so a later duplicate hides an
  // earlier one. Throws TokenNotFound.
  const CToken_Tree& FindTokenTree(const std::string& name) const;
  void AddTokenTree(CToken_Tree tree);

  std::string fileName;

 private:
  std::vector<CToken_Tree> tokenTrees;
};

}  // namespace Tarv
