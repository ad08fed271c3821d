#include "generator/CToken_Index.h"

namespace Tarv {

CToken_Index::CToken_Index(const CGrammar& source)
    : grammar(source), prepared(source.GetTokenTreeCount()) {
  const auto count = static_cast<std::int32_t>(grammar.GetTokenTreeCount());
  byName.reserve(static_cast<std::size_t>(count));
  for (std::int32_t tree = 0; tree < count; ++tree) {
    byName.insert_or_assign(std::string_view(grammar.GetTokenTree(tree).name), tree);
  }
}

std::int32_t CToken_Index::Find(std::string_view name) const {
  const auto found = byName.find(name);
  return found == byName.end() ? kMissing : found->second;
}

std::uint32_t CToken_Index::ExpansionCount(std::int32_t tree) const {
  return grammar.GetTokenTree(tree).GetExpansionCount();
}

std::span<const CToken_Index::CStep> CToken_Index::Expansion(std::int32_t tree,
                                                             std::uint32_t expansion) {
  CPrepared& entry = prepared[static_cast<std::size_t>(tree)];
  if (!entry.ready) {
    Prepare(tree);
  }
  const std::uint32_t first = entry.starts[expansion];
  const std::uint32_t end = entry.starts[expansion + 1];
  return std::span<const CStep>(entry.steps).subspan(first, end - first);
}

void CToken_Index::Prepare(std::int32_t tree) {
  CPrepared& entry = prepared[static_cast<std::size_t>(tree)];
  const CToken_Tree& source = grammar.GetTokenTree(tree);
  const auto expansionCount = static_cast<std::int32_t>(source.GetExpansionCount());
  for (std::int32_t e = 0; e < expansionCount; ++e) {
    entry.starts.push_back(static_cast<std::uint32_t>(entry.steps.size()));
    const CExpansion_Node& expansion = source.GetExpansion(e);
    const auto segmentCount = static_cast<std::int32_t>(expansion.GetSegmentCount());
    for (std::int32_t s = 0; s < segmentCount; ++s) {
      const CSegment& segment = expansion.GetSegment(s);
      const std::int32_t target = segment.IsLiteral() ? kLiteral : Find(segment.text);
      entry.steps.push_back({&segment.text, target});
    }
  }
  entry.starts.push_back(static_cast<std::uint32_t>(entry.steps.size()));
  entry.ready = true;
}

}  // namespace Tarv
