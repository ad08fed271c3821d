// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/CRandom.h"
#include "grammar/CGrammar.h"

namespace Tarv {

class CTemplate;

// Told of every expansion a generator makes, for a caller that asks (traces, usage counts).
// A generator with no listener takes its fast path and never calls one.
class CExpansion_Listener {
 public:
  enum class EUse : std::uint8_t { kToken, kNamed, kSystematic };
  virtual ~CExpansion_Listener() = default;
  // The next token of the template's body stands at bytes [offset, offset + length) of the
  // template's bytes; its Use or Repeat follows.
  virtual void BodyToken(std::uint32_t offset, std::uint32_t length) = 0;
  // A token of the template's body is about to expand: a simple token, the target of a
  // named compound token (`alias` its alias), or a systematic one, first or a later use of
  // its alias (`alias` the alias, `number` the expansion number all of it takes).
  virtual void Use(EUse use, std::string_view alias, std::int32_t number) = 0;
  // Tree `tree` took expansion `expansion` (an index into the grammar's expansions), nested
  // `depth` expansions deep, its text beginning at byte `begin` of the text.
  virtual void Begin(std::uint32_t tree, std::uint32_t expansion, std::uint32_t depth,
                     std::size_t begin) = 0;
  // The innermost expansion begun and not yet ended has written its text up to `end`.
  virtual void End(std::size_t end) = 0;
  // A use of the named alias `alias` wrote its text again at [begin, end).
  virtual void Repeat(std::string_view alias, std::size_t begin, std::size_t end) = 0;
};

// Takes a text in pieces as a generator makes it, for a caller that writes it out.
class CText_Sink {
 public:
  virtual ~CText_Sink() = default;
  // The next bytes of the text, valid during the call.
  virtual void Take(std::string_view piece) = 0;
};

// Turns a template and a grammar into text. Literal text is copied; every token is replaced
// by one of its expansions, chosen by a draw, and the tokens in that expansion in turn,
// depth first, until only literal text is left. In the template body two compound tokens
// steer the choice:
//   <named<hero><name>>       expands <name> once; every later <hero> repeats that text.
//   <systematic<g><greet>>    writes expansion 0 of <greet>; each later <g> the next one.
class CText_Generator {
 public:
  class GenerateError {};
  class TokenNotFound {};

  // Generation stops with GenerateError beyond these, so that a grammar that never
  // finishes ends within seconds and with bounded memory.
  static constexpr std::size_t kMaxTextBytes = std::size_t{128} << 20;
  static constexpr std::uint64_t kMaxTokenExpansions = 50'000'000;
  static constexpr std::size_t kMaxPendingSegments = std::size_t{4} << 20;

  struct CLimits {
    std::size_t maxTextBytes = kMaxTextBytes;                // bytes of generated text
    std::uint64_t maxTokenExpansions = kMaxTokenExpansions;  // tokens expanded in one call
    std::size_t maxPendingSegments = kMaxPendingSegments;    // segments waiting in the work list
  };

  CText_Generator();
  ~CText_Generator();
  CText_Generator(const CText_Generator&) = delete;
  CText_Generator& operator=(const CText_Generator&) = delete;

  void SetLimits(const CLimits& newLimits) { limits = newLimits; }
  // Tells `heard` (not owned; nullptr for none) of every expansion the next texts make.
  // The texts and their draws are the same with or without one.
  void Listen(CExpansion_Listener* heard) { listener = heard; }
  // Hands the next texts to `taker` (not owned; nullptr for none) in pieces of at least
  // kPieceBytes as they are made, and keeps only the rest, which GetText then returns: a
  // large text never lies in memory whole. A generator with a listener keeps its texts
  // whole. The bytes, draws and limits are the same with or without a sink.
  void StreamTo(CText_Sink* taker) { sink = taker; }
  // Pieces of 64 KiB, 256 KiB and 1 MiB wrote 100 MB in the same time within the rounds'
  // spread; this one stays well inside the cache.
  static constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

  // Reseeds the random source from the clock, in whole seconds.
  void Seed();
  // Seeds the random source as Seed() would at clock `clockSeed`.
  void SetSeed(std::uint32_t clockSeed) { random.SetSeed(clockSeed); }

  // Replaces the text with a new one. Throws GenerateError, leaving the text as it was, for
  // an unknown keyword, a token that is neither simple nor compound, a token the grammar
  // lacks or has no expansion for, or a text beyond the limits above.
  void Generate(const CTemplate& source, const CGrammar& grammar);
  // The same, with the trees of the template's simple tokens looked up once beforehand
  // (by ResolveTokens, for this template and grammar) rather than by name in every text.
  void Generate(const CTemplate& source, const CGrammar& grammar,
                const std::vector<std::uint32_t>& tokenTrees);
  // For each segment of the template, the grammar's tree for a simple token (kNoTree when
  // the grammar has none), and kNoTree for every other segment.
  static std::vector<std::uint32_t> ResolveTokens(const CTemplate& source, const CGrammar& grammar);

  // The expansion, of `count`, that expansion number `number` takes (a systematic token's
  // use, and every token inside it): the one rule that generation and the checks that
  // follow it share.
  static std::uint32_t NumberedExpansion(std::uint32_t count, std::uint32_t number) {
    return number % count;
  }

  // The generated text (with a sink, what the sink was not handed), valid until the next
  // Generate or DropText; throws GenerateError when the whole text is empty.
  std::string_view GetText() const;
  // Empties the text and gives its buffer to the next Generate to write in, for a caller
  // done with it: the text is not kept while the next one is made, so a generator of large
  // texts holds one text's memory, not two.
  void DropText();

 private:
  struct CRun;
  struct CRange;
  struct CScratch;

  // Text grown with realloc, which moves a large block by remapping its pages instead of
  // copying them: a text never needs room for two copies of itself.
  struct CText_Buffer {
    CText_Buffer() = default;
    CText_Buffer(const CText_Buffer&) = delete;
    CText_Buffer& operator=(const CText_Buffer&) = delete;
    ~CText_Buffer() { std::free(data); }
    void Swap(CText_Buffer& other);
    void Append(const char* bytes, std::size_t count);
    // Makes room for `count` more bytes.
    void Reserve(std::size_t count) {
      if (capacity - size < count) Grow(count);
      if (size + count > populated) Populate();
    }
    void Grow(std::size_t count);
    // Has the system map the pages of the next stretch of a large buffer in one call,
    // rather than one page fault a page as the text reaches them (100 MB: 396 -> 365 ms).
    void Populate();

    char* data = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    std::size_t populated = 0;  // from `data`, the bytes whose pages are mapped
  };

  void Generate(const CTemplate& source, const CGrammar& grammar,
                const std::vector<std::uint32_t>* tokenTrees);
  // `tree` is the token's tree in the grammar, kNoTree when it has none.
  void GenerateSimple(CRun& run, std::string_view token, std::uint32_t tree);
  void GenerateCompound(CRun& run, std::string_view token, bool systematic);
  // Appends the full expansion of `token`. `number` -1 draws every choice; 0 or more takes
  // that expansion, modulo each token's own count, for the token and every token inside it.
  void ExpandToken(CRun& run, std::string_view token, std::int32_t number);
  // The same for the token whose tree is `root` (kNoTree: the grammar has none).
  void ExpandTree(CRun& run, std::uint32_t root, std::int32_t number);
  // ExpandTree for a run with a listener: one expansion at a time, each told as it begins
  // and ends, with the same draws, bytes and limits as the fast path.
  void ExpandHeard(CRun& run, std::uint32_t root, std::int32_t number);
  // Draws an expansion of `tree` (`token`'s word, for a word list) and tells the listener of
  // it; pushes its segments, or writes the word.
  void BeginHeard(CRun& run, const CSegment_Entry* token, std::uint32_t tree, std::int32_t number);
  static CRange SegmentsOf(const CGrammar& grammar, const CGrammar::CTree_Entry& entry,
                           std::uint32_t choice);
  // Pushes the chosen expansion of `tree` (kNoTree: the grammar has none) on the work list.
  void PushExpansion(CRun& run, std::uint32_t tree, std::int32_t number);
  // Writes the literals at the front of `range` and the words of the word-list tokens
  // among them, in reading order, advancing the range to the first other token.
  void WriteLiterals(CRun& run, CRange& range, std::int32_t number);
  // Counts a token's expansion against the limit and chooses one of its expansions.
  std::uint32_t Draw(CRun& run, std::uint32_t expansionCount, std::int32_t number);
  // What WriteLiterals counts while it draws a window of words, kept in the run after it.
  struct CWindow {
    std::uint64_t tokenExpansions;
    CRandom random;
  };
  // Draws a word of the word list `token` is linked to, as PushExpansion would.
  std::uint32_t DrawWord(CRun& run, CWindow& window, const CSegment_Entry& token,
                         std::int32_t number);
  // Keeps the window's counts in the run and the generator.
  void Keep(CRun& run, CWindow window);
  // Keeps them and throws GenerateError.
  [[noreturn]] void Fail(CRun& run, CWindow window);
  std::uint32_t ChooseExpansion(std::uint32_t count, std::int32_t number);

  CText_Buffer text;
  CRandom random;
  CLimits limits;
  CExpansion_Listener* listener = nullptr;
  CText_Sink* sink = nullptr;
  std::size_t streamedBytes = 0;  // of the last text, handed to the sink
  // What one Generate call works in, kept for the next one so that a run of many small
  // texts does not allocate it again for each.
  std::unique_ptr<CScratch> scratch;
};

}  // namespace Tarv
