#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grammar/CGrammar.h"

namespace Tarv {

// A grammar prepared for fast expansion: each name maps to the tree that
// CGrammar::FindTokenTree would return (the last of that name), and each token inside an
// expansion is looked up once, the first time its tree is expanded, instead of every time.
// A token step learns on first use where its tree's expansions lie, so that expanding a
// token reads the step and then the chosen steps (a tree whose expansions differ in length
// also reads their starts). The grammar must outlive the index and stay unchanged while it
// is used.
class CToken_Index {
 public:
  static constexpr std::int32_t kLiteral = -1;
  static constexpr std::int32_t kMissing = -2;
  static constexpr std::uint32_t kUnprepared = UINT32_MAX;
  static constexpr std::uint32_t kUneven = UINT32_MAX;
  static constexpr std::uintptr_t kCacheLine = 64;

  // One segment of an expansion: literal text, or a token resolved to its tree. A short
  // literal is kept in the step itself, and a token step learns on first use where its
  // tree's expansions are, which saves memory accesses on the hot path.
  class alignas(32) CStep {
   public:
    CStep(std::string_view text, std::int32_t resolved);
    static constexpr std::size_t kShortBytes = 16;

    bool IsShort() const { return size <= kShortBytes; }
    std::size_t Size() const { return size; }
    // Copies all kShortBytes of a short literal's store, its text first.
    void CopyShort(char* to) const { std::memcpy(to, shortText, kShortBytes); }
    std::string_view Text() const {
      return size <= sizeof shortText ? std::string_view(shortText, size)
                                      : std::string_view(longText, size);
    }

    // Where a token's tree lies, once Resolve has found it.
    struct CTarget {
      std::uint32_t table;   // the tree's table, or kUnprepared
      std::uint32_t count;   // its expansion count
      std::uint32_t first;   // its first step
      std::uint32_t stride;  // the steps of each expansion when all have as many, or kUneven
    };

    std::int32_t tree;  // kLiteral, kMissing (the grammar has no such token), or a tree

   private:
    friend class CToken_Index;
    std::uint32_t size;
    union {
      char shortText[kShortBytes];  // a literal's, padded with zeros
      CTarget target;      // a token's
    };
    const char* longText = nullptr;
  };

  // The steps of one expansion, first to last, by their place in the index. Kept small, as
  // the work list holds one per expansion it has not finished.
  struct CRange {
    std::uint32_t first;
    std::uint32_t last;
  };

  explicit CToken_Index(const CGrammar& grammar);

  // The tree of that name, or kMissing.
  std::int32_t Find(std::string_view name) const;

  // Where a token step's tree lies, its tree prepared on first use. Remembered in the step,
  // so that expanding it later reads the step, then the chosen steps, and nothing else.
  const CStep::CTarget& Resolve(CStep& step) {
    if (step.target.table == kUnprepared) {
      step.target = TargetOf(step.tree);
    }
    return step.target;
  }
  // Resolves the tokens of an expansion just put on the work list and asks the processor to
  // fetch the steps of their trees: the work list reaches those tokens soon, and fetching
  // them side by side hides most of the wait for memory. (The resolving also keeps the
  // compiler from dropping a loop that would only prefetch.)
  void ResolveAhead(CRange range) {
    for (std::uint32_t at = range.first; at < range.last; ++at) {
      CStep& step = steps[at];
      if (step.tree >= 0) {
        // Two cache lines: all of a tree with a few short expansions. Prefetching past the
        // steps' end does no harm, so the address is only computed, never dereferenced.
        const auto first = reinterpret_cast<std::uintptr_t>(steps.data() + Resolve(step).first);
        __builtin_prefetch(reinterpret_cast<const void*>(first));
        __builtin_prefetch(reinterpret_cast<const void*>(first + kCacheLine));
      }
    }
  }
  // One expansion of a resolved tree. Its steps stay where they are as long as the index
  // lives.
  CRange Expansion(const CStep::CTarget& target, std::uint32_t expansion) const {
    if (target.stride != kUneven) {
      const std::uint32_t first = target.first + expansion * target.stride;
      return CRange{first, first + target.stride};
    }
    const std::uint32_t* starts = &tables[target.table + expansion];
    return CRange{starts[0], starts[1]};
  }
  CStep& Step(std::uint32_t at) { return steps[at]; }

 private:
  CStep::CTarget TargetOf(std::int32_t tree);
  void Prepare(std::int32_t tree);
  static std::uint32_t EvenStride(const std::uint32_t* starts, std::uint32_t count);

  const CGrammar& grammar;
  std::unordered_map<std::string_view, std::int32_t> byName;
  // Per tree, where it lies once prepared (table kUnprepared before).
  std::vector<CStep::CTarget> targets;
  // Per prepared tree: the first step of each expansion, then their end. Reserved for every
  // tree up front, like the steps.
  std::vector<std::uint32_t> tables;
  // Reserved for every segment of the grammar up front, so it never moves.
  std::vector<CStep> steps;
};

}  // namespace Tarv
