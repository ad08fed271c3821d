#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grammar/CGrammar.h"

namespace Tarv {

// A grammar prepared for fast expansion: each name maps to the tree that
// CGrammar::FindTokenTree would return (the last of that name), and each token inside an
// expansion is looked up once, the first time its tree is expanded, instead of every time.
// The grammar must outlive the index and stay unchanged while it is used.
class CToken_Index {
 public:
  static constexpr std::int32_t kLiteral = -1;
  static constexpr std::int32_t kMissing = -2;

  // One segment of an expansion: literal text, or a token resolved to its tree.
  struct CStep {
    const std::string* text;
    std::int32_t tree;  // kLiteral, kMissing (the grammar has no such token), or a tree
  };

  explicit CToken_Index(const CGrammar& grammar);

  // The tree of that name, or kMissing.
  std::int32_t Find(std::string_view name) const;
  std::uint32_t ExpansionCount(std::int32_t tree) const;
  // The steps of one expansion of a tree; they stay valid as long as the index lives.
  std::span<const CStep> Expansion(std::int32_t tree, std::uint32_t expansion);

 private:
  struct CPrepared {
    bool ready = false;
    std::vector<CStep> steps;
    std::vector<std::uint32_t> starts;  // first step of each expansion, then the end
  };

  void Prepare(std::int32_t tree);

  const CGrammar& grammar;
  std::unordered_map<std::string_view, std::int32_t> byName;
  std::vector<CPrepared> prepared;
};

}  // namespace Tarv
