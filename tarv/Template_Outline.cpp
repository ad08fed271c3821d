// SPDX-License-Identifier: MIT
#include <algorithm>
#include <unordered_map>

#include "tarv/CPair_Loader.h"
#include "tarv/analysis.h"
#include "template/CTemplate.h"
#include "template/CTemplate_Record.h"

namespace Tarv {

// Walks the body's tokens as the generator does: a compound token binds its alias from
// its place on, and a later simple token of that name is the alias, the latest binding
// answering it.
class TemplateOutline::CBody_Reader {
 public:
  // Takes the bytes once, so the outline's source must be set before a reader is made.
  CBody_Reader(TemplateOutline& filled) : outline(filled), bytes(filled.Bytes()) {}

  void Simple(Span token) {
    const std::string_view name = Text(token);
    const auto bound = latest.find(name);
    if (bound == latest.end()) {
      Add(EUse::kToken, token);
    } else {
      // The binding is the index in uses of the kBinding entry that the alias answers to.
      Add(EUse::kAlias, token).binding = static_cast<std::uint32_t>(bound->second);
    }
  }

  // "<keyword<alias><target>>": the second "<" and the first ">" split it.
  void Compound(Span token) {
    // In <named<hero><name>> the second "<" is at 6 and the first ">" at 11, so the keyword is
    // [1,6), the alias [6,12) and the target [12,18), without the closing ">".
    const std::string_view text = Text(token);
    const auto second = static_cast<std::uint32_t>(text.find('<', 1));
    const auto first = static_cast<std::uint32_t>(text.find('>', 1));
    Add(EUse::kKeyword, Span{token.begin + 1, token.begin + second});
    const Span alias{token.begin + second, token.begin + first + 1};
    // The size before the next Add is the index that the binding is about to get. Writing over an
    // older entry makes a rebound alias point to its newest binding.
    latest[Text(alias)] = outline.uses.size();
    Add(EUse::kBinding, alias);
    Add(EUse::kToken, Span{alias.end, token.end - 1});
  }

 private:
  std::string_view Text(Span span) const { return bytes.substr(span.begin, span.end - span.begin); }
  Use& Add(EUse kind, Span span) {
    // The reference returned holds only until the next Add, which may move the vector's elements.
    outline.uses.push_back(Use{kind, span, std::string(Text(span)), 0});
    return outline.uses.back();
  }

  TemplateOutline& outline;
  std::string_view bytes;
  // The keys view the source's bytes and not the names in uses, whose strings may move as the
  // vector grows.
  std::unordered_map<std::string_view, std::size_t> latest;
};

// The grammar name and the body are filled in from the record even when loading fails, each only
// if its bounds were found; the uses need a template that loaded.
TemplateOutline TemplateOutline::Of(const Source& templateSource) {
  TemplateOutline outline;
  outline.source = templateSource;
  CPair_Loader pair;
  outline.loaded = pair.LoadTemplate(templateSource) == CPair_Loader::EStage::kPassed;
  const CTemplate_Record& record = pair.TemplateRecord();
  if (record.grammarNameBegin != CTemplate_Record::kNone) {
    outline.grammarName = Span{record.grammarNameBegin, record.grammarNameEnd};
  }
  if (record.bodyBegin != CTemplate_Record::kNone && record.bodyEnd != CTemplate_Record::kNone &&
      record.bodyBegin <= record.bodyEnd) {
    outline.body = Span{record.bodyBegin, record.bodyEnd};
  }
  if (!outline.loaded) return outline;
  const CTemplate& loaded = pair.Template();
  outline.grammarFileName = loaded.grammarFileName;
  CBody_Reader reader(outline);
  // Segments are taken in order, which keeps uses sorted by where they begin; the binary search in
  // UseAt relies on that.
  for (std::uint32_t i = 0; i < loaded.GetSegmentCount(); ++i) {
    const CSegment_Entry& segment = loaded.Segment(i);
    const Span span{segment.offset, segment.offset + segment.length};
    switch (segment.Kind()) {
      case ESegment_Kind::kToken: reader.Simple(span); break;
      case ESegment_Kind::kNamed:
      case ESegment_Kind::kSystematic: reader.Compound(span); break;
      case ESegment_Kind::kLiteral:
      case ESegment_Kind::kInvalid: break;
    }
  }
  return outline;
}

// Takes the last use that begins at or before the offset. In <named<hero><name>> at offset 0,
// position 12 gives the target and not the alias that ends there.
std::optional<std::size_t> TemplateOutline::UseAt(std::uint32_t offset) const {
  const auto after =
      std::upper_bound(uses.begin(), uses.end(), offset,
                       [](std::uint32_t at, const Use& use) { return at < use.span.begin; });
  if (after == uses.begin()) return std::nullopt;
  // A compound token's uses nest: its keyword, alias and target each touch the next.
  auto candidate = after - 1;
  if (candidate != uses.begin() && !candidate->span.Contains(offset) &&
      (candidate - 1)->span.Contains(offset)) {
    --candidate;
  }
  if (!candidate->span.Touches(offset)) return std::nullopt;
  return static_cast<std::size_t>(candidate - uses.begin());
}

// The binding comes first, then the aliases that point to it. The search starts after it because
// an alias is only linked to an earlier binding; uses after a rebinding carry another index and
// stay out.
std::vector<std::size_t> TemplateOutline::AliasFamily(std::size_t binding) const {
  std::vector<std::size_t> family{binding};
  for (std::size_t i = binding + 1; i < uses.size(); ++i) {
    if (uses[i].kind == EUse::kAlias && uses[i].binding == binding) family.push_back(i);
  }
  return family;
}

// Names keep their angle brackets, so the alias must be given as <hero>.
bool TemplateOutline::BindsAlias(std::string_view alias) const {
  return std::any_of(uses.begin(), uses.end(), [&](const Use& use) {
    return use.kind == EUse::kBinding && use.name == alias;
  });
}

}  // namespace Tarv
