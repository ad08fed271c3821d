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
// The prepared steps of all trees share one array, so that expanding touches few cache
// lines. The grammar must outlive the index and stay unchanged while it is used.
class CToken_Index {
 public:
  static constexpr std::int32_t kLiteral = -1;
  static constexpr std::int32_t kMissing = -2;

  // One segment of an expansion: literal text, or a token resolved to its tree. A short
  // literal is kept in the step itself, which saves a memory access on the hot path.
  class CStep {
   public:
    CStep(std::string_view text, std::int32_t target);
    std::string_view Text() const {
      return size <= sizeof shortText ? std::string_view(shortText, size)
                                      : std::string_view(longText, size);
    }

    std::int32_t tree;  // kLiteral, kMissing (the grammar has no such token), or a tree

   private:
    std::uint32_t size;
    const char* longText = nullptr;
    char shortText[16];
  };

  explicit CToken_Index(const CGrammar& grammar);

  // The tree of that name, or kMissing.
  std::int32_t Find(std::string_view name) const;
  // Prepares the tree on its first use.
  std::uint32_t ExpansionCount(std::int32_t tree);
  // The steps of one expansion of a tree whose ExpansionCount was asked for. They stay valid
  // as long as the index lives.
  std::span<const CStep> Expansion(std::int32_t tree, std::uint32_t expansion) const;

 private:
  struct CTree {
    bool ready = false;
    std::uint32_t count = 0;
    std::uint32_t firstStart = 0;  // in starts
  };

  void Prepare(std::int32_t tree);

  const CGrammar& grammar;
  std::unordered_map<std::string_view, std::int32_t> byName;
  std::vector<CTree> trees;
  // For each prepared tree: the first step of each of its expansions, then their end.
  std::vector<std::uint32_t> starts;
  // Reserved for every segment of the grammar up front, so it never moves.
  std::vector<CStep> steps;
};

}  // namespace Tarv
