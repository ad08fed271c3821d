/*
 * Flattens a grammar's trees into one array of steps and one of start positions, a tree at a time,
 * when TargetOf first needs it. The constructor indexes the names and reserves the space; Prepare
 * then appends one tree's segments and records in targets where they lie. Tokens are linked by
 * tree number only, so a tree that contains itself causes no recursion here. Resolve copies the
 * result into the token's step.
 */
#include "generator/CToken_Index.h"

namespace Tarv {

CToken_Index::CStep::CStep(std::string_view text, std::int32_t resolved)
    : tree(resolved), size(static_cast<std::uint32_t>(text.size())) {
  if (resolved != kLiteral) {
    target = CTarget{kUnprepared, 0, 0, kUneven};
  } else if (text.size() <= sizeof shortText) {
    // CopyShort reads all 16 bytes, so the rest must be set too: a 3-byte text is followed by 13
    // zeros.
    std::memset(shortText, 0, sizeof shortText);
    text.copy(shortText, text.size());
  } else {
    longText = text.data();
  }
}

CToken_Index::CToken_Index(const CGrammar& source)
    : grammar(source),
      targets(source.GetTokenTreeCount(), CStep::CTarget{kUnprepared, 0, 0, kUneven}) {
  const auto count = static_cast<std::int32_t>(grammar.GetTokenTreeCount());
  byName.reserve(static_cast<std::size_t>(count));
  // TargetOf prepares a tree at most once, so these sums cover all that Prepare will append.
  std::size_t segments = 0;
  std::size_t tableSize = 0;
  for (std::int32_t tree = 0; tree < count; ++tree) {
    const CToken_Tree& entry = grammar.GetTokenTree(tree);
    byName.insert_or_assign(std::string_view(entry.name), tree);
    const auto expansions = static_cast<std::int32_t>(entry.GetExpansionCount());
    tableSize += static_cast<std::size_t>(expansions) + 1;
    for (std::int32_t e = 0; e < expansions; ++e) {
      segments += entry.GetExpansion(e).GetSegmentCount();
    }
  }
  // Pointers into the steps and tables are held while more trees are prepared.
  steps.reserve(segments);
  tables.reserve(tableSize);
}

std::int32_t CToken_Index::Find(std::string_view name) const {
  const auto found = byName.find(name);
  return found == byName.end() ? kMissing : found->second;
}

// The tree must be 0 or more: kLiteral and kMissing have no entry in targets.
CToken_Index::CStep::CTarget CToken_Index::TargetOf(std::int32_t tree) {
  if (targets[static_cast<std::size_t>(tree)].table == kUnprepared) {
    Prepare(tree);
  }
  return targets[static_cast<std::size_t>(tree)];
}

void CToken_Index::Prepare(std::int32_t tree) {
  const CToken_Tree& source = grammar.GetTokenTree(tree);
  const auto expansionCount = static_cast<std::int32_t>(source.GetExpansionCount());
  CStep::CTarget& target = targets[static_cast<std::size_t>(tree)];
  target.table = static_cast<std::uint32_t>(tables.size());
  target.count = static_cast<std::uint32_t>(expansionCount);
  target.first = static_cast<std::uint32_t>(steps.size());
  for (std::int32_t e = 0; e < expansionCount; ++e) {
    tables.push_back(static_cast<std::uint32_t>(steps.size()));
    const CExpansion_Node& expansion = source.GetExpansion(e);
    const auto segmentCount = static_cast<std::int32_t>(expansion.GetSegmentCount());
    for (std::int32_t s = 0; s < segmentCount; ++s) {
      const CSegment& segment = expansion.GetSegment(s);
      const std::int32_t found = segment.IsLiteral() ? kLiteral : Find(segment.text);
      steps.emplace_back(segment.text, found);
    }
  }
  tables.push_back(static_cast<std::uint32_t>(steps.size()));
  target.stride = EvenStride(&tables[target.table], target.count);
}

// Reads count + 1 starts, the last being the end Prepare adds. 10, 12, 14 gives 2, and 10, 12, 15
// gives kUneven. Expansions that are all empty give 0, a valid stride.
std::uint32_t CToken_Index::EvenStride(const std::uint32_t* starts, std::uint32_t count) {
  if (count == 0) {
    return kUneven;
  }
  const std::uint32_t stride = starts[1] - starts[0];
  for (std::uint32_t e = 1; e < count; ++e) {
    if (starts[e + 1] - starts[e] != stride) {
      return kUneven;
    }
  }
  return stride;
}

}  // namespace Tarv
