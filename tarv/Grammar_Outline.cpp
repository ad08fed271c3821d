// SPDX-License-Identifier: MIT
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "check/CPair_Checker.h"
#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Record.h"
#include "tarv/CPair_Loader.h"
#include "tarv/analysis.h"

namespace Tarv {

namespace {

// Turns a loaded grammar into an outline of its tokens: where each is listed, headed, closed and
// used, which items it has, and which tokens those items lead to. FromLoad sets the source, then
// drives a builder that reserves room, adds the listings, adds the sections when the load passed,
// and finishes with the views and sorted indexes. Tokens hold views into arrays owned by the
// outline, so those arrays must not grow once the views exist. Lookups by name and by offset
// bisect the sorted indexes. An outline can also drop the grammar's text and keep only the first
// items of each token.
constexpr std::uint32_t kNone = CGrammar_Record::kNone;

bool IsSet(std::uint32_t offset) { return offset != kNone; }

}  // namespace

// A grammar that does not pass still gives an outline: the listings and names that the load
// recorded, without items or uses.
GrammarOutline GrammarOutline::Of(const Source& grammar) {
  CPair_Loader pair;
  const bool loaded = pair.LoadGrammar(grammar) == CPair_Loader::EStage::kPassed;
  return FromLoad(grammar, pair, loaded);
}

// The loader is kept in the reading, so that Outline can be built later without loading the
// grammar a second time.
GrammarReading ReadGrammarWith(const Source& grammar, const std::vector<Source>& templates,
                               const Limits& limits,
                               const std::function<void(bool loaded)>& loadDone) {
  GrammarReading reading;
  auto pair = std::make_shared<CPair_Loader>();
  reading.grammar = grammar;
  reading.loaded = CPair_Checker::CheckGrammarWith(grammar, templates, limits, reading.findings,
                                                   reading.templates, *pair, loadDone);
  reading.load = std::move(pair);
  return reading;
}

// Builds a new outline at each call. It dereferences load, so the reading must be one that
// ReadGrammarWith has filled.
GrammarOutline GrammarReading::Outline() const {
  return GrammarOutline::FromLoad(grammar, *load, loaded);
}

// Fills an outline from a load's record and compiled links. Each token's spans are
// gathered in a row of one array per kind, sized once, rather than in vectors of their own
// grown by doubling.
class GrammarOutline::CBuilder {
 public:
  // Takes its view of the bytes at once, so the outline's source must be set before the builder is
  // made and must stay unchanged while it works.
  explicit CBuilder(GrammarOutline& filled) : outline(filled), bytes(filled.Bytes()) {}

  // Sizes the places once: grown in two steps, the first array would stand beside the
  // second when the outline is largest.
  void ReservePlaces(const CGrammar_Record& record, const CGrammar* grammar);
  void AddListings(const CGrammar_Record& record);
  void AddSections(const CGrammar& grammar, const CGrammar_Record& record);
  void Finish();

 private:
  std::uint32_t TokenNamed(std::string_view name);
  void AddPlace(std::uint32_t token, EPart part, Span span) {
    outline.places.push_back(Place{token, part, span});
  }
  std::vector<Span> InRuns(EPart part, std::vector<CRun>& runs) const;

  GrammarOutline& outline;
  std::string_view bytes;
  std::unordered_map<std::string_view, std::uint32_t> byName;  // views of the bytes
  // Indexed by position in the token list, giving an index into outline.tokens. Two listings of
  // one name give the same token.
  std::vector<std::uint32_t> tokenOfTree;
  // Each token's run in outline.itemSpans. It is needed only until Finish turns the runs into
  // views.
  std::vector<CRun> itemRuns;
};

GrammarOutline GrammarOutline::FromLoad(const Source& grammar, const CPair_Loader& pair,
                                        bool loaded) {
  GrammarOutline outline;
  outline.source = grammar;
  outline.loaded = loaded;
  const CGrammar_Record& record = pair.GrammarRecord();
  // A list counts only when both of its ends were recorded; otherwise the outline's span for it
  // stays as constructed.
  if (IsSet(record.tokenListBegin) && IsSet(record.tokenListEnd)) {
    outline.tokenList = Span{record.tokenListBegin, record.tokenListEnd};
  }
  if (IsSet(record.expansionListBegin) && IsSet(record.expansionListEnd)) {
    outline.expansionList = Span{record.expansionListBegin, record.expansionListEnd};
  }
  CBuilder builder(outline);
  // The compiled grammar is asked for only after a load that passed; a null pointer makes
  // ReservePlaces count no uses.
  builder.ReservePlaces(record, outline.loaded ? &pair.Grammar() : nullptr);
  builder.AddListings(record);
  if (outline.loaded) builder.AddSections(pair.Grammar(), record);
  builder.Finish();
  // The token views point into the buffers of the outline's vectors, not into the outline object,
  // so they still hold when those vectors are moved.
  return outline;
}

// The number of tokens so far is offered as the new index, which is just where push_back then puts
// a new token. The name must be a view of the grammar's bytes, since the map stores the view and
// not a copy. Adding a token may move the others, so no Token reference may be held across a call.
std::uint32_t GrammarOutline::CBuilder::TokenNamed(std::string_view name) {
  const auto [found, added] =
      byName.try_emplace(name, static_cast<std::uint32_t>(outline.tokens.size()));
  if (added) outline.tokens.push_back(Token{std::string(name), {}, {}, {}, {}, {}});
  return found->second;
}

void GrammarOutline::CBuilder::ReservePlaces(const CGrammar_Record& record,
                                             const CGrammar* grammar) {
  // Counts the segments that AddSections may record as uses, by the same two tests: not literal,
  // and with a recorded place.
  std::size_t used = 0;
  for (std::size_t s = 0; grammar != nullptr && s < record.segmentPlaces.size(); ++s) {
    if (grammar->Segment(static_cast<std::uint32_t>(s)).link != CSegment_Entry::kLiteral) ++used;
  }
  // A list item gives at most three places: its listing, a heading and a closing. With 2 items and
  // 5 uses, that is room for 3 * 2 + 5 = 11 places and 5 links.
  outline.places.reserve(3 * record.listItems.size() + used);
  outline.links.reserve(used);
}

// The token list's items, and the opening and closing names the loader found for them.
void GrammarOutline::CBuilder::AddListings(const CGrammar_Record& record) {
  const std::size_t trees = record.listItems.size();
  outline.tokens.reserve(trees);
  byName.reserve(trees);
  tokenOfTree.resize(trees);
  for (std::size_t tree = 0; tree < trees; ++tree) {
    const CGrammar_Record::CItem& item = record.listItems[tree];
    const Span listing{item.begin, item.end};
    const std::string_view name = bytes.substr(item.begin, item.end - item.begin);
    const std::uint32_t token = TokenNamed(name);
    tokenOfTree[tree] = token;
    Token& named = outline.tokens[token];
    AddPlace(token, EPart::kListing, listing);
    const auto length = static_cast<std::uint32_t>(name.size());
    // The headings may be fewer than the list items, hence the size test. Among listings of one
    // name, the first recorded heading is kept and later ones add no place; closings follow the
    // same rule.
    if (tree < record.headings.size() && IsSet(record.headings[tree]) && !named.heading) {
      named.heading = Span{record.headings[tree], record.headings[tree] + length};
      AddPlace(token, EPart::kHeading, *named.heading);
    }
    if (tree < record.closings.size() && IsSet(record.closings[tree]) && !named.closing) {
      // The slash makes a closing name one byte longer than the listed one: <name> has 6 bytes, so
      // a closing found at 40 spans 40 to 47.
      named.closing = Span{record.closings[tree], record.closings[tree] + length + 1};
      AddPlace(token, EPart::kClosing, *named.closing);
    }
  }
}

// Each section's items and the tokens they use, from the compiled links; listings of one
// name share their section, so only the last of each name is read, and a token's items
// and links are found in a row.
void GrammarOutline::CBuilder::AddSections(const CGrammar& grammar, const CGrammar_Record& record) {
  outline.itemSpans.reserve(record.sectionItems.size());
  // Sized for the listed tokens, which are the only owners of sections. Tokens that the loop below
  // adds for unlisted names lie past these ends until Finish resizes both arrays.
  itemRuns.resize(outline.tokens.size());
  outline.linkRuns.resize(outline.tokens.size());
  for (std::uint32_t tree = 0; tree < grammar.GetTokenTreeCount(); ++tree) {
    if (!grammar.IsLastOfName(tree) || tree >= tokenOfTree.size()) continue;
    const std::uint32_t owner = tokenOfTree[tree];
    const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
    // The count can be set in advance because the loop below pushes exactly one item span for each
    // expansion.
    itemRuns[owner] = {static_cast<std::uint32_t>(outline.itemSpans.size()), entry.expansionCount};
    outline.linkRuns[owner].first = static_cast<std::uint32_t>(outline.links.size());
    for (std::uint32_t e = entry.firstExpansion; e < entry.firstExpansion + entry.expansionCount;
         ++e) {
      const CGrammar::CExpansion_Entry expansion = grammar.Expansion(e);
      const CGrammar_Record::CItem item = record.ExpansionItem(e);
      outline.itemSpans.push_back(Span{item.begin, item.end});
      for (std::uint32_t s = expansion.firstSegment;
           s < expansion.firstSegment + expansion.segmentCount; ++s) {
        const CSegment_Entry& segment = grammar.Segment(s);
        if (segment.link == CSegment_Entry::kLiteral || s >= record.segmentPlaces.size()) continue;
        const Span use{record.segmentPlaces[s], record.segmentPlaces[s] + segment.length};
        // A linked segment finds its token through the list. One without a usable link is looked
        // up by its spelling in the source, which may add a token that has uses but no listing.
        const std::uint32_t token = segment.IsLinked() && segment.link < tokenOfTree.size()
                                        ? tokenOfTree[segment.link]
                                        : TokenNamed(bytes.substr(use.begin, segment.length));
        AddPlace(token, EPart::kUse, use);
        // A token used twice is entered twice; CanRecurse copes with such repeats.
        outline.links.push_back(token);
      }
    }
    // One section is finished before the next begins, so the links added since first are this
    // owner's and lie in a row.
    outline.linkRuns[owner].count =
        static_cast<std::uint32_t>(outline.links.size()) - outline.linkRuns[owner].first;
  }
}

// The spans of one part, each token's in a row, in the order they were found.
std::vector<Span> GrammarOutline::CBuilder::InRuns(EPart part, std::vector<CRun>& runs) const {
  // A counting sort in two passes. If the places of this part belong to tokens 1, 0, 1, the counts
  // are 1 and 2, the runs start at 0 and 1, and the spans land at 1, 0 and 2.
  runs.assign(outline.tokens.size(), CRun{});
  for (const Place& place : outline.places) {
    if (place.part == part) ++runs[place.token].count;
  }
  std::uint32_t next = 0;
  for (CRun& run : runs) {
    run.first = next;
    next += run.count;
    // Reset so that the second pass can use the count as the next free position in the run; by its
    // end the count is back at its full value.
    run.count = 0;
  }
  std::vector<Span> spans(next);
  for (const Place& place : outline.places) {
    if (place.part == part) spans[runs[place.token].first + runs[place.token].count++] = place.span;
  }
  return spans;
}

void GrammarOutline::CBuilder::Finish() {
  std::vector<CRun> listingRuns;
  std::vector<CRun> useRuns;
  // Gathered before the places are sorted below, so each row keeps the order in which the builder
  // found its spans.
  outline.listingSpans = InRuns(EPart::kListing, listingRuns);
  outline.useSpans = InRuns(EPart::kUse, useRuns);
  // Gives empty runs to tokens added after the first sizing, and to each token when no sections
  // were read. CanRecurse relies on linkRuns having one entry per token.
  itemRuns.resize(outline.tokens.size());
  outline.linkRuns.resize(outline.tokens.size());
  // Views are made only now that the span arrays have their final size; growing one later would
  // leave its views dangling.
  const auto view = [](const std::vector<Span>& spans, CRun run) {
    return Spans(spans.data() + run.first, run.count);
  };
  for (std::size_t i = 0; i < outline.tokens.size(); ++i) {
    Token& token = outline.tokens[i];
    token.listings = view(outline.listingSpans, listingRuns[i]);
    token.uses = view(outline.useSpans, useRuns[i]);
    token.items = view(outline.itemSpans, itemRuns[i]);
  }
  // PlaceAt bisects by beginning, so it needs this order.
  std::sort(outline.places.begin(), outline.places.end(),
            [](const Place& a, const Place& b) { return a.span.begin < b.span.begin; });
  // The outline keeps token indexes ordered by name, which Find bisects, in place of the builder's
  // map, whose keys are views of the source's bytes.
  outline.byName.reserve(byName.size());
  for (const auto& [name, token] : byName) outline.byName.push_back(token);
  std::sort(outline.byName.begin(), outline.byName.end(), [&](std::uint32_t a, std::uint32_t b) {
    return outline.tokens[a].name < outline.tokens[b].name;
  });
}

// Returns null for an unknown name. The pointer leads into this outline's tokens and is good only
// as long as they stay in place.
const GrammarOutline::Token* GrammarOutline::Find(std::string_view name) const {
  const auto found =
      std::lower_bound(byName.begin(), byName.end(), name, [&](std::uint32_t token, auto wanted) {
        return std::string_view(tokens[token].name) < wanted;
      });
  // The bisection stops at the first name not below the wanted one, which may be another: among
  // <a> and <c>, looking for <b> stops at <c>.
  if (found == byName.end() || tokens[*found].name != name) return nullptr;
  return &tokens[*found];
}

// Only the last place that begins at or before the offset is tried. With places beginning at 10
// and 20, offset 15 tries the one at 10, and offset 20 tries the one at 20.
std::optional<GrammarOutline::Place> GrammarOutline::PlaceAt(std::uint32_t offset) const {
  const auto after =
      std::upper_bound(places.begin(), places.end(), offset,
                       [](std::uint32_t at, const Place& place) { return at < place.span.begin; });
  if (after == places.begin()) return std::nullopt;
  const Place& place = *(after - 1);
  if (place.span.Touches(offset)) return place;
  return std::nullopt;
}

// Follows links from the token's own items and asks whether a path leads back to it. The token
// must be an element of this outline's tokens, since its index comes from its address. An outline
// without links answers false, which then says nothing about the grammar.
bool GrammarOutline::CanRecurse(const Token& token) const {
  if (linkRuns.size() != tokens.size()) return false;  // NamesOnly
  const auto start = static_cast<std::uint32_t>(&token - tokens.data());
  std::vector<std::uint8_t> seen(tokens.size(), 0);
  const auto linksOf = [&](std::uint32_t from) {
    const CRun run = linkRuns[from];
    return std::make_pair(links.begin() + run.first, links.begin() + run.first + run.count);
  };
  std::vector<std::uint32_t> pending;
  const auto [first, last] = linksOf(start);
  // The search starts from the links and does not mark the start as seen, so a token that uses
  // itself directly is found at once. If a uses b and b uses a, pending holds b, then a, and the
  // answer is true.
  pending.assign(first, last);
  while (!pending.empty()) {
    const std::uint32_t next = pending.back();
    pending.pop_back();
    if (next == start) return true;
    // Expanding a token once at most is what ends the search when a cycle does not pass through
    // the start.
    if (seen[next] != 0) continue;
    seen[next] = 1;
    const auto [from, to] = linksOf(next);
    pending.insert(pending.end(), from, to);
  }
  return false;
}

// Returns at most count texts, fewer when the token has fewer. The token must belong to this
// outline, as its address gives the index.
std::vector<std::string> GrammarOutline::FirstItems(const Token& token, std::size_t count) const {
  std::vector<std::string> texts;
  const auto index = static_cast<std::size_t>(&token - tokens.data());
  // Once items are kept the source has no text, so the token's item spans can no longer be read
  // from it. The kept texts may be fewer than asked for, and cut short.
  if (itemsKept) {
    const CRun run = keptRuns[index];
    for (std::uint32_t at = run.first; at < run.first + run.count && at - run.first < count; ++at) {
      // Only ends are stored; a text begins where the one before it ends, even if that belongs to
      // another token. With Hello and Hi kept, the ends are 5 and 7, so the second text is 2 bytes
      // from 5.
      const std::uint32_t begin = at == 0 ? 0 : keptEnds[at - 1];
      texts.push_back(keptTexts.substr(begin, keptEnds[at] - begin));
    }
    return texts;
  }
  for (std::size_t i = 0; i < token.items.size() && i < count; ++i) {
    texts.push_back(
        Bytes().substr(token.items[i].begin, token.items[i].end - token.items[i].begin));
  }
  return texts;
}

// Copies the first items out of the source, then drops its text. Later calls do nothing, even with
// larger limits, because the text they would need is gone.
void GrammarOutline::KeepFirstItems(std::size_t count, std::size_t maxBytes) {
  if (itemsKept) return;
  const auto length = [&](Span item) {
    // The cut is made by bytes and may fall inside a character of several bytes.
    return std::min<std::size_t>(item.end - item.begin, maxBytes);
  };
  // This first pass measures with the same limits as the copying pass, so each array is allocated
  // once.
  std::size_t bytes = 0;
  std::size_t items = 0;
  for (const Token& token : tokens) {
    for (std::size_t i = 0; i < token.items.size() && i < count; ++i) {
      bytes += length(token.items[i]);
      ++items;
    }
  }
  keptTexts.reserve(bytes);
  keptEnds.reserve(items);
  keptRuns.reserve(tokens.size());
  for (const Token& token : tokens) {
    const auto first = static_cast<std::uint32_t>(keptEnds.size());
    for (std::size_t i = 0; i < token.items.size() && i < count; ++i) {
      keptTexts.append(Bytes(), token.items[i].begin, length(token.items[i]));
      keptEnds.push_back(static_cast<std::uint32_t>(keptTexts.size()));
    }
    // A token without items gets an empty run too, so keptRuns can be indexed like tokens.
    keptRuns.push_back(CRun{first, static_cast<std::uint32_t>(keptEnds.size()) - first});
  }
  // Must follow the copying above, which still reads the text. The name stays, but offsets in the
  // outline no longer have bytes behind them.
  source = Source::FromString(source.Name(), {});
  itemsKept = true;
}

// Makes a smaller outline with names, listings, headings, closings and kept items. Places, uses
// and links are left out, so PlaceAt finds nothing in it and CanRecurse answers false.
GrammarOutline GrammarOutline::NamesOnly(std::size_t count, std::size_t maxBytes) const {
  GrammarOutline names;
  names.source = Source::FromString(source.Name(), {});
  names.loaded = loaded;
  names.tokens.reserve(tokens.size());
  names.byName = byName;
  names.listingSpans = listingSpans;
  for (const Token& token : tokens) {
    // A copied view would still point into this outline's array, so each is moved to the same
    // distance from the start of the new one: a view that began 3 spans in begins 3 spans into the
    // copy. The copy must therefore be complete before this loop.
    const Spans listings =
        token.listings.empty()
            ? Spans()
            : Spans(names.listingSpans.data() + (token.listings.begin() - listingSpans.data()),
                    token.listings.size());
    names.tokens.push_back(Token{token.name, listings, token.heading, token.closing, {}, {}});
  }
  names.keptRuns.reserve(tokens.size());
  for (std::size_t token = 0; token < tokens.size(); ++token) {
    const auto first = static_cast<std::uint32_t>(names.keptEnds.size());
    // Items are taken only from those already kept: without an earlier KeepFirstItems, the result
    // has none.
    const CRun run = itemsKept ? keptRuns[token] : CRun{};
    for (std::uint32_t at = run.first; at < run.first + run.count && at - run.first < count; ++at) {
      const std::uint32_t begin = at == 0 ? 0 : keptEnds[at - 1];
      // The new limit applies on top of the earlier cut, so the smaller one holds: a text kept at
      // 20 bytes and asked for at 8 comes out with 8.
      names.keptTexts.append(keptTexts, begin,
                             std::min<std::size_t>(keptEnds[at] - begin, maxBytes));
      names.keptEnds.push_back(static_cast<std::uint32_t>(names.keptTexts.size()));
    }
    names.keptRuns.push_back(
        CRun{first, static_cast<std::uint32_t>(names.keptEnds.size()) - first});
  }
  names.keptTexts.shrink_to_fit();
  names.keptEnds.shrink_to_fit();
  // Set even when nothing was kept, so that FirstItems goes by the runs and does not read the
  // empty source.
  names.itemsKept = true;
  names.tokenList = tokenList;
  names.expansionList = expansionList;
  return names;
}

// Runs from the start of the opening name to the end of the closing one, and is empty when either
// was not recorded.
std::optional<Span> GrammarOutline::Section(const Token& token) const {
  if (!token.heading || !token.closing) return std::nullopt;
  return Span{token.heading->begin, token.closing->end};
}

}  // namespace Tarv
