#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grammar/CExpansion_Node.h"

namespace Tarv {

// One token of a grammar, named as its token list writes it (<noun>), with its alternative
// expansions in file order. May have none.
class CToken_Tree {
 public:
  class InvalidIndex {};

  std::uint32_t GetExpansionCount() const {
    return static_cast<std::uint32_t>(expansions.size());
  }
  // The stored expansion; throws InvalidIndex unless 0 <= index < GetExpansionCount().
  const CExpansion_Node& GetExpansion(std::int32_t index) const;
  void AddExpansion(CExpansion_Node expansion);

  std::string name;

 private:
  std::vector<CExpansion_Node> expansions;
};

}  // namespace Tarv
