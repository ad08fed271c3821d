// SPDX-License-Identifier: MIT
#pragma once

// Where a template and a grammar name, list, head, close and use each token, for editors:
// jumps, references, renames, completion and outlines. Made from one load of each file,
// as tarv itself loads it, so a place here is where tarv found the part.
//
//   Tarv::GrammarOutline grammar = Tarv::GrammarOutline::Of(grammarSource);
//   Tarv::TemplateOutline tpl = Tarv::TemplateOutline::Of(templateSource);
//   if (const Tarv::TemplateOutline::Use* use = tpl.UseAt(offset)) ...
//
// Offsets are bytes from the start of the file; a Span is [begin, end).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;
class CPair_Loader;
struct CGrammar_Record;

struct Span {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool Contains(std::uint32_t offset) const { return begin <= offset && offset < end; }
  // Also true just past the end, where an editor's cursor stands after a name.
  bool Touches(std::uint32_t offset) const { return begin <= offset && offset <= end; }
  friend bool operator==(const Span& a, const Span& b) {
    return a.begin == b.begin && a.end == b.end;
  }
};

// Spans in a row, held by the outline they come from (valid while it lives).
class Spans {
 public:
  Spans() = default;
  Spans(const Span* runStart, std::size_t runLength) : first(runStart), count(runLength) {}
  const Span* begin() const { return first; }
  const Span* end() const { return first + count; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const Span& front() const { return first[0]; }
  const Span& back() const { return first[count - 1]; }
  const Span& operator[](std::size_t i) const { return first[i]; }

 private:
  const Span* first = nullptr;
  std::size_t count = 0;
};

// The parts of a grammar file, by token name. Moved, not copied: its tokens' spans point
// into arrays of its own.
class GrammarOutline {
 public:
  struct Token {
    std::string name;             // as written, brackets included: "<noun>"
    Spans listings;               // its token-list items' texts; none for an unlisted name
    std::optional<Span> heading;  // the section's opening name, as the loader found it
    std::optional<Span> closing;  // "</noun>"
    Spans uses;                   // in the items of the sections
    Spans items;                  // its section's items' texts, in file order
  };
  enum class EPart : std::uint8_t { kListing, kHeading, kClosing, kUse };
  struct Place {
    std::uint32_t token;  // index into Tokens()
    EPart part;
    Span span;
  };

  GrammarOutline() = default;
  GrammarOutline(GrammarOutline&&) = default;
  GrammarOutline& operator=(GrammarOutline&&) = default;
  GrammarOutline(const GrammarOutline&) = delete;
  GrammarOutline& operator=(const GrammarOutline&) = delete;

  static GrammarOutline Of(const Source& grammar);
  // The outline of a load already made: `pair` loaded `grammar`, passing when `loaded`.
  static GrammarOutline FromLoad(const Source& grammar, const CPair_Loader& pair, bool loaded);

  // Whether the grammar loaded; when not, the parts found before the load stopped.
  bool Loaded() const { return loaded; }
  // Every listed name in token-list order, then the names used but not listed.
  const std::vector<Token>& Tokens() const { return tokens; }
  // The token named `name` (brackets included), or null.
  const Token* Find(std::string_view name) const;
  // The part whose span touches `offset`, or null.
  std::optional<Place> PlaceAt(std::uint32_t offset) const;
  // Whether the token can reach itself through the items of the sections.
  bool CanRecurse(const Token& token) const;
  // The texts of its first `count` items (after KeepFirstItems, of at most its `count`,
  // each cut to its `maxBytes`).
  std::vector<std::string> FirstItems(const Token& token, std::size_t count) const;
  std::optional<Span> TokenList() const { return tokenList; }
  std::optional<Span> ExpansionList() const { return expansionList; }
  // The section of a token with a heading and a closing name: from one to the other.
  std::optional<Span> Section(const Token& token) const;
  // The bytes the outline was made from; empty after KeepFirstItems.
  const std::string& Bytes() const { return source.Bytes(); }
  // Lets go of the file's bytes, keeping the texts of each token's first `count` items, of
  // each its first `maxBytes` bytes: an editor keeps the outline of the last text that
  // loaded while the user edits the bytes, and shows no more of an item than that.
  void KeepFirstItems(std::size_t count, std::size_t maxBytes = SIZE_MAX);
  // What completion needs of a text that is being replaced: the tokens' names, listings,
  // headings and closing names, and of the first items kept (KeepFirstItems; none before
  // it) the first `count`, of each its first `maxBytes`. No uses, items, places or links:
  // PlaceAt finds nothing, CanRecurse says false.
  GrammarOutline NamesOnly(std::size_t count, std::size_t maxBytes) const;

 private:
  class CBuilder;
  // Where a token's spans or links begin in the outline's arrays, and how many there are.
  struct CRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };

  Source source = Source::FromString({}, {});
  bool loaded = false;
  std::vector<Token> tokens;
  std::vector<std::uint32_t> byName;  // the tokens' indexes, by name
  std::vector<Place> places;          // sorted by span
  // The tokens' listings, uses and items, each token's in a row (Token's Spans point here).
  std::vector<Span> listingSpans;
  std::vector<Span> useSpans;
  std::vector<Span> itemSpans;
  // After KeepFirstItems: the kept texts one after another, and per token the end of each
  // of its kept items' texts in `keptTexts`, in `keptEnds` from keptRuns[token].first.
  std::string keptTexts;
  std::vector<std::uint32_t> keptEnds;
  std::vector<CRun> keptRuns;
  bool itemsKept = false;
  std::optional<Span> tokenList;
  std::optional<Span> expansionList;
  // Per token, the tokens its items use: for CanRecurse.
  std::vector<CRun> linkRuns;
  std::vector<std::uint32_t> links;
};

// The parts of a template file: its grammar's name and the tokens of its body, each use
// of an alias tied to the compound token that binds it.
class TemplateOutline {
 public:
  enum class EUse : std::uint8_t {
    kToken,    // a simple token expanded from the grammar, or a compound token's target
    kBinding,  // the alias of a named or systematic compound token
    kAlias,    // a simple token that a binding before it answers
    kKeyword,  // "named" or "systematic" of a compound token
  };
  struct Use {
    EUse kind;
    Span span;                  // the name with its brackets ("named" alone for a keyword)
    std::string name;           // the bytes of the span
    std::uint32_t binding = 0;  // for kAlias: the index of its kBinding use
  };

  static TemplateOutline Of(const Source& templateSource);

  bool Loaded() const { return loaded; }
  const std::string& GrammarFileName() const { return grammarFileName; }
  std::optional<Span> GrammarName() const { return grammarName; }
  std::optional<Span> Body() const { return body; }
  // In body order.
  const std::vector<Use>& Uses() const { return uses; }
  // The index of the use whose span touches `offset`, or none.
  std::optional<std::size_t> UseAt(std::uint32_t offset) const;
  // The binding and every alias use it answers.
  std::vector<std::size_t> AliasFamily(std::size_t binding) const;
  // Whether some compound token binds `alias` (brackets included).
  bool BindsAlias(std::string_view alias) const;
  const std::string& Bytes() const { return source.Bytes(); }

 private:
  class CBody_Reader;

  Source source = Source::FromString({}, {});
  bool loaded = false;
  std::string grammarFileName;
  std::optional<Span> grammarName;
  std::optional<Span> body;
  std::vector<Use> uses;
};

// One load of a grammar for an editor: its outline, its findings alone (as CheckGrammar
// gives them), and for each template, the findings that CheckAndCompile gives for it with
// this grammar. The templates must name this grammar. The templates are checked on a
// thread of their own beside the grammar's own checks.
struct GrammarReading {
  std::vector<Diagnostic> findings;
  std::vector<std::vector<Diagnostic>> templates;
  // The outline of the same load, made when asked: an editor shows the findings first.
  GrammarOutline Outline() const;

  Source grammar = Source::FromString({}, {});
  std::shared_ptr<const CPair_Loader> load;
  bool loaded = false;
};
// `loadDone`, when given, is told whether the grammar loads as soon as that is known, before
// the checks: an editor lets go there of the outline that this load replaces.
GrammarReading ReadGrammarWith(const Source& grammar, const std::vector<Source>& templates,
                               const Limits& limits = {},
                               const std::function<void(bool loaded)>& loadDone = nullptr);

// What an editor may offer where the cursor stands.
struct Completion {
  enum class EKind : std::uint8_t { kToken, kKeyword, kTag };
  EKind kind;
  std::string label;   // "noun", "named", "item", "/item": what follows the "<"
  std::string insert;  // what replaces the typed prefix: "noun>", "named<", "item>"
  std::string detail;  // a token's first items
};
// `offset` in a grammar's `bytes`: token names after "<" inside an item; tags where the
// outline may take one. `names` gives the candidates when the current bytes do not load.
// Only the candidates that begin with what is typed after the "<", at most `limit` of them
// (a grammar may have tens of thousands of tokens); `cut` says whether some were left out.
std::vector<Completion> CompleteInGrammar(std::string_view bytes, std::uint32_t offset,
                                          const GrammarOutline& names, std::size_t limit,
                                          bool& cut);
// `offset` in a template's `bytes`: the grammar's token names, "named" and "systematic"
// after "<" in the body; tags outside it. As CompleteInGrammar.
std::vector<Completion> CompleteInTemplate(std::string_view bytes, std::uint32_t offset,
                                           const GrammarOutline* grammar, std::size_t limit,
                                           bool& cut);
// Where the name typed before `offset` begins: just past its "<" (or "</").
std::uint32_t CompletionStart(std::string_view bytes, std::uint32_t offset);

// Why a token or alias may not be renamed to `newName` (the name without brackets), or
// nothing when it may. `grammar` holds the token names; `aliasesElsewhere` says whether
// a workspace template binds an alias `<newName>`.
std::optional<std::string> RenameRefusal(std::string_view newName, const GrammarOutline& grammar,
                                         bool aliasBound);

// The outline tags of both formats, opening and closing, without brackets: "item", "/item".
bool IsOutlineTag(std::string_view name);

}  // namespace Tarv
