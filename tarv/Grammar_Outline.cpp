// SPDX-License-Identifier: MIT
#include <algorithm>

#include "check/CPair_Checker.h"
#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Record.h"
#include "tarv/CPair_Loader.h"
#include "tarv/analysis.h"

namespace Tarv {

namespace {

constexpr std::uint32_t kNone = CGrammar_Record::kNone;

bool IsSet(std::uint32_t offset) { return offset != kNone; }

}  // namespace

GrammarOutline GrammarOutline::Of(const Source& grammar) {
  CPair_Loader pair;
  const bool loaded = pair.LoadGrammar(grammar) == CPair_Loader::EStage::kPassed;
  return FromLoad(grammar, pair, loaded);
}

GrammarReading ReadGrammarWith(const Source& grammar, const std::vector<Source>& templates,
                               const Limits& limits) {
  GrammarReading reading;
  auto pair = std::make_shared<CPair_Loader>();
  reading.grammar = grammar;
  reading.loaded = CPair_Checker::CheckGrammarWith(grammar, templates, limits, reading.findings,
                                                   reading.templates, *pair);
  reading.load = std::move(pair);
  return reading;
}

GrammarOutline GrammarReading::Outline() const {
  return GrammarOutline::FromLoad(grammar, *load, loaded);
}

GrammarOutline GrammarOutline::FromLoad(const Source& grammar, const CPair_Loader& pair,
                                        bool loaded) {
  GrammarOutline outline;
  outline.source = grammar;
  outline.loaded = loaded;
  const CGrammar_Record& record = pair.GrammarRecord();
  if (IsSet(record.tokenListBegin) && IsSet(record.tokenListEnd)) {
    outline.tokenList = Span{record.tokenListBegin, record.tokenListEnd};
  }
  if (IsSet(record.expansionListBegin) && IsSet(record.expansionListEnd)) {
    outline.expansionList = Span{record.expansionListBegin, record.expansionListEnd};
  }
  outline.AddListings(record);
  if (outline.loaded) outline.AddSections(pair.Grammar(), record);
  std::sort(outline.places.begin(), outline.places.end(),
            [](const Place& a, const Place& b) { return a.span.begin < b.span.begin; });
  return outline;
}

std::uint32_t GrammarOutline::TokenNamed(std::string_view name) {
  const auto [found, added] = byName.try_emplace(name, static_cast<std::uint32_t>(tokens.size()));
  if (added) {
    tokens.push_back(Token{std::string(name), {}, {}, {}, {}, {}});
    links.emplace_back();
  }
  return found->second;
}

void GrammarOutline::AddPlace(std::uint32_t token, EPart part, Span span) {
  places.push_back(Place{token, part, span});
}

// The token list's items, and the opening and closing names the loader found for them.
void GrammarOutline::AddListings(const CGrammar_Record& record) {
  const std::string_view bytes = Bytes();
  for (std::size_t tree = 0; tree < record.listItems.size(); ++tree) {
    const CGrammar_Record::CItem& item = record.listItems[tree];
    const Span listing{item.begin, item.end};
    const std::string_view name = bytes.substr(item.begin, item.end - item.begin);
    const std::uint32_t token = TokenNamed(name);
    tokens[token].listings.push_back(listing);
    AddPlace(token, EPart::kListing, listing);
    const auto length = static_cast<std::uint32_t>(name.size());
    if (tree < record.headings.size() && IsSet(record.headings[tree]) && !tokens[token].heading) {
      tokens[token].heading = Span{record.headings[tree], record.headings[tree] + length};
      AddPlace(token, EPart::kHeading, *tokens[token].heading);
    }
    if (tree < record.closings.size() && IsSet(record.closings[tree]) && !tokens[token].closing) {
      tokens[token].closing = Span{record.closings[tree], record.closings[tree] + length + 1};
      AddPlace(token, EPart::kClosing, *tokens[token].closing);
    }
  }
}

// Each section's items and the tokens they use, from the compiled links; listings of one
// name share their section, so only the last of each name is read.
void GrammarOutline::AddSections(const CGrammar& grammar, const CGrammar_Record& record) {
  const std::string_view bytes = Bytes();
  // A linked use names its tree: the token of each tree, found once, saves a lookup a use.
  std::vector<std::uint32_t> tokenOfTree(record.listItems.size());
  for (std::size_t tree = 0; tree < record.listItems.size(); ++tree) {
    const CGrammar_Record::CItem& listing = record.listItems[tree];
    tokenOfTree[tree] = byName.at(bytes.substr(listing.begin, listing.end - listing.begin));
  }
  for (std::uint32_t tree = 0; tree < grammar.GetTokenTreeCount(); ++tree) {
    if (!grammar.IsLastOfName(tree) || tree >= record.listItems.size()) continue;
    const std::uint32_t owner = tokenOfTree[tree];
    const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
    for (std::uint32_t e = entry.firstExpansion; e < entry.firstExpansion + entry.expansionCount;
         ++e) {
      const CGrammar::CExpansion_Entry& expansion = grammar.Expansion(e);
      const CGrammar_Record::CItem item = record.SectionItemAt(expansion.offset);
      tokens[owner].items.push_back(Span{item.begin, item.end});
      for (std::uint32_t s = expansion.firstSegment;
           s < expansion.firstSegment + expansion.segmentCount; ++s) {
        const CSegment_Entry& segment = grammar.Segment(s);
        if (segment.link == CSegment_Entry::kLiteral || s >= record.segmentPlaces.size()) continue;
        const Span use{record.segmentPlaces[s], record.segmentPlaces[s] + segment.length};
        const std::uint32_t token = segment.IsLinked() && segment.link < tokenOfTree.size()
                                        ? tokenOfTree[segment.link]
                                        : TokenNamed(bytes.substr(use.begin, segment.length));
        tokens[token].uses.push_back(use);
        AddPlace(token, EPart::kUse, use);
        links[owner].push_back(token);
      }
    }
  }
}

const GrammarOutline::Token* GrammarOutline::Find(std::string_view name) const {
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : &tokens[found->second];
}

std::optional<GrammarOutline::Place> GrammarOutline::PlaceAt(std::uint32_t offset) const {
  const auto after =
      std::upper_bound(places.begin(), places.end(), offset,
                       [](std::uint32_t at, const Place& place) { return at < place.span.begin; });
  if (after == places.begin()) return std::nullopt;
  const Place& place = *(after - 1);
  if (place.span.Touches(offset)) return place;
  return std::nullopt;
}

bool GrammarOutline::CanRecurse(const Token& token) const {
  const auto start = static_cast<std::uint32_t>(&token - tokens.data());
  std::vector<std::uint8_t> seen(tokens.size(), 0);
  std::vector<std::uint32_t> pending(links[start].begin(), links[start].end());
  while (!pending.empty()) {
    const std::uint32_t next = pending.back();
    pending.pop_back();
    if (next == start) return true;
    if (seen[next] != 0) continue;
    seen[next] = 1;
    pending.insert(pending.end(), links[next].begin(), links[next].end());
  }
  return false;
}

std::vector<std::string> GrammarOutline::FirstItems(const Token& token, std::size_t count) const {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < token.items.size() && i < count; ++i) {
    texts.push_back(
        Bytes().substr(token.items[i].begin, token.items[i].end - token.items[i].begin));
  }
  return texts;
}

std::optional<Span> GrammarOutline::Section(const Token& token) const {
  if (!token.heading || !token.closing) return std::nullopt;
  return Span{token.heading->begin, token.closing->end};
}

}  // namespace Tarv
