#include "generator/CToken_Index.h"

namespace Tarv {

CToken_Index::CStep::CStep(std::string_view text, std::int32_t target)
    : tree(target), size(static_cast<std::uint32_t>(text.size())) {
  if (text.size() <= sizeof shortText) {
    text.copy(shortText, text.size());
  } else {
    longText = text.data();
  }
}

CToken_Index::CToken_Index(const CGrammar& source)
    : grammar(source), trees(source.GetTokenTreeCount()) {
  const auto count = static_cast<std::int32_t>(grammar.GetTokenTreeCount());
  byName.reserve(static_cast<std::size_t>(count));
  std::size_t segments = 0;
  for (std::int32_t tree = 0; tree < count; ++tree) {
    const CToken_Tree& entry = grammar.GetTokenTree(tree);
    byName.insert_or_assign(std::string_view(entry.name), tree);
    const auto expansions = static_cast<std::int32_t>(entry.GetExpansionCount());
    for (std::int32_t e = 0; e < expansions; ++e) {
      segments += entry.GetExpansion(e).GetSegmentCount();
    }
  }
  // Pointers into the steps are held while more trees are prepared.
  steps.reserve(segments);
}

std::int32_t CToken_Index::Find(std::string_view name) const {
  const auto found = byName.find(name);
  return found == byName.end() ? kMissing : found->second;
}

std::uint32_t CToken_Index::ExpansionCount(std::int32_t tree) {
  CTree& entry = trees[static_cast<std::size_t>(tree)];
  if (!entry.ready) {
    Prepare(tree);
  }
  return entry.count;
}

std::span<const CToken_Index::CStep> CToken_Index::Expansion(std::int32_t tree,
                                                             std::uint32_t expansion) const {
  const std::size_t at = trees[static_cast<std::size_t>(tree)].firstStart + expansion;
  return std::span<const CStep>(steps).subspan(starts[at], starts[at + 1] - starts[at]);
}

void CToken_Index::Prepare(std::int32_t tree) {
  CTree& entry = trees[static_cast<std::size_t>(tree)];
  const CToken_Tree& source = grammar.GetTokenTree(tree);
  entry.count = source.GetExpansionCount();
  entry.firstStart = static_cast<std::uint32_t>(starts.size());
  const auto expansionCount = static_cast<std::int32_t>(entry.count);
  for (std::int32_t e = 0; e < expansionCount; ++e) {
    starts.push_back(static_cast<std::uint32_t>(steps.size()));
    const CExpansion_Node& expansion = source.GetExpansion(e);
    const auto segmentCount = static_cast<std::int32_t>(expansion.GetSegmentCount());
    for (std::int32_t s = 0; s < segmentCount; ++s) {
      const CSegment& segment = expansion.GetSegment(s);
      const std::int32_t target = segment.IsLiteral() ? kLiteral : Find(segment.text);
      steps.emplace_back(segment.text, target);
    }
  }
  starts.push_back(static_cast<std::uint32_t>(steps.size()));
  entry.ready = true;
}

}  // namespace Tarv
