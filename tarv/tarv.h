// SPDX-License-Identifier: MIT
#pragma once

// Tarv for embedding: read a template and its grammar, check them, and generate texts.
//
//   Tarv::Source tpl = Tarv::Source::FromFile("letter.tpl");
//   Tarv::Source grammar = Tarv::Source::FromFile(Tarv::GrammarFileName(tpl));
//   Tarv::Program program = Tarv::Compile(tpl, grammar);   // throws Tarv::Error
//   Tarv::Generator generator(program, 42);
//   std::string first = generator.Next(), second = generator.Next();
//
// Or, to have every finding as well, from the same single reading of both files:
//
//   Tarv::Checked checked = Tarv::CheckAndCompile(tpl, Tarv::ReadGrammarFile);
//   for (const Tarv::Diagnostic& d : checked.diagnostics) std::puts(ToString(d).c_str());
//   if (checked.program) Tarv::Generator generator(*checked.program, 42);
//
// Files are read exactly as the tarv program reads them, so a pair that tarv accepts
// compiles here and gives the same texts. Nothing here ever writes to standard output or
// standard error: every finding comes back as a Diagnostic.
//
// Threads: a Source and a Program are immutable once made and may be shared by any number
// of threads. A Generator's const members may be called from any number of threads at once;
// its other members (Next, NextInto, TextViewAt, CountUsage, Seek, assignment) from one thread
// at a time, while no other call on it runs, as with the standard library's types.
//
// Hosts: C++17 or later, with this header and <tarv/diagnostic_format.h>. The library itself
// is built as C++20; hosts link it as they link any static library.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/version.h"

namespace Tarv {

// The version of the library linked in, "MAJOR.MINOR.PATCH"; TARV_VERSION_MAJOR, _MINOR and
// _PATCH give the version of the headers a program was built with.
std::string_view Version() noexcept;

enum class Severity : std::uint8_t { kError, kWarning, kNote };

// A place in a file: line and column count from 1, columns in bytes. 0 means unknown (a
// finding about a whole file, such as one that cannot be opened).
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // Written out, not defaulted, so that C++17 hosts compile this header.
  friend bool operator==(const Position& a, const Position& b) {
    return a.line == b.line && a.column == b.column;
  }
  friend bool operator!=(const Position& a, const Position& b) { return !(a == b); }
};

// One change to a file's bytes: those from `begin` up to, not including, `end` (equal to
// `begin` for an insertion; a column one past a line's last byte stands at its line end)
// become `text`.
struct Edit {
  std::string file;
  Position begin;
  Position end;
  std::string text;
};

// A change that mends a finding, as an editor offers it: a title and the edits to make.
struct Fix {
  std::string title;
  std::vector<Edit> edits;
};

// One finding about a template or grammar.
struct Diagnostic {
  Severity severity = Severity::kError;
  std::string file;        // the name the Source was given
  Position begin;          // first byte of the range
  Position end;            // last byte of the range (equal to begin for one byte)
  std::string subject;     // the token or tag involved, or empty
  std::string check;       // a short, stable name: "unknown-token", "empty-section", ...
  std::string message;     // one line, no trailing line end
  std::vector<Fix> fixes;  // the ways to mend it that are sure; often none
};

// The finding as compilers write it: "FILE:LINE:COL: error: MESSAGE [check]" (no position
// when the line is 0), with no trailing line end.
std::string ToString(const Diagnostic& diagnostic);

// The one exception type of this header. It carries the findings that caused it.
class Error : public std::runtime_error {
 public:
  explicit Error(std::vector<Diagnostic> diagnostics);
  const std::vector<Diagnostic>& Diagnostics() const { return diagnostics; }

 private:
  std::vector<Diagnostic> diagnostics;
};

// The bytes of one template or grammar file and the name to use for it in diagnostics.
class Source {
 public:
  // Reads the file as tarv does (regular files only, read once). Throws Error when it
  // cannot be opened.
  static Source FromFile(const std::filesystem::path& path);
  static Source FromString(std::string name, std::string bytes);
  // Bytes the caller also keeps, read without a copy; they must not change while any copy of
  // this Source lives (an editor's buffer shares its text with the checks of it this way).
  static Source FromShared(std::string name, std::shared_ptr<const std::string> bytes);
  // Tarv reads no file of 2 GiB or more (its offsets are 32-bit), nor more from a descriptor.
  static constexpr std::size_t kMaxDescriptorBytes = 0x7FFFFFFF;
  // Reads `fd` (standard input, a pipe) to its end, reading at most one byte past
  // `maxBytes`. Throws Error, with a cannot-open finding under `name`, when a read fails or
  // the input holds more than `maxBytes` bytes.
  static Source FromDescriptor(std::string name, int fd,
                               std::size_t maxBytes = kMaxDescriptorBytes);

  const std::string& Name() const { return name; }
  const std::string& Bytes() const { return *bytes; }

 private:
  friend class CPair_Loader;  // loads the bytes without copying them
  Source(std::string sourceName, std::string sourceBytes);
  std::string name;
  // Shared by copies: a Source is immutable, and checking a pair keeps its grammar's.
  std::shared_ptr<const std::string> bytes;
};

// The grammar file name that a template's <grammar_file> element gives, byte for byte, as
// tarv uses it (relative names are opened from the current folder). Throws Error when the
// template fails to load.
std::string GrammarFileName(const Source& templateSource);

// Bounds on one text, with tarv's own as defaults. A text that would pass them fails.
struct Limits {
  std::size_t maxTextBytes = std::size_t{128} << 20;
  std::uint64_t maxTokenExpansions = 50'000'000;
  std::size_t maxPendingSegments = std::size_t{4} << 20;
};

// CheckAndCompile's findings alone. Never throws Error.
std::vector<Diagnostic> Check(const Source& templateSource, const Source& grammarSource,
                              const Limits& limits = {});
// The findings for a grammar file on its own.
std::vector<Diagnostic> CheckGrammar(const Source& grammarSource);
// The findings for a template and the grammar file it names, opened as tarv opens it (relative
// to the current folder). A grammar that cannot be opened is a finding at <grammar_file>.
std::vector<Diagnostic> CheckTemplate(const Source& templateSource, const Limits& limits = {});

// A template and its grammar, checked and compiled. Cheap to copy; copies share one
// immutable compiled form, which keeps the findings of its checks to explain a text that
// fails.
class Program {
 public:
  struct CCompiled;
  explicit Program(std::shared_ptr<const CCompiled> compiledForm);
  // Throws Error (check "moved-from") when this Program was moved from, and so holds none.
  const CCompiled& Compiled() const;

 private:
  std::shared_ptr<const CCompiled> compiled;
};

// What one reading of a template and its grammar gives.
struct Checked {
  // Every finding, errors and warnings, each error followed by its notes: the template's,
  // then the grammar's, each file's in the order of their places. A stage that tarv would
  // fail (template validation or loading, then grammar validation or loading) gives at
  // least one error and ends the check there; otherwise the generation checks report each
  // failure that some choice of expansions reaches as an error, and a token whose
  // recursion may run past the limits as a warning.
  std::vector<Diagnostic> diagnostics;
  // The grammar as it was read, once the template loaded and named one that could be read.
  std::optional<Source> grammar;
  // The compiled pair, when no stage fails: tarv loads it. Errors of the generation checks
  // concern some texts, not the pair, so a program comes with them (tarv-gen writes the
  // texts that succeed); `HasErrors()` says whether there are any.
  std::optional<Program> program;

  bool HasErrors() const;
};

// Reads the grammar that a template names (the name byte for byte, as the template gives
// it), or throws Error.
using GrammarReader = std::function<Source(const std::string& grammarFileName)>;
// The reader tarv itself uses: Source::FromFile, relative to the current folder.
Source ReadGrammarFile(const std::string& grammarFileName);

// Checks the pair and compiles it, reading and loading each file once. Never throws Error:
// a grammar that cannot be read is a finding at <grammar_file>. Limits bound the texts that
// the generation checks judge.
Checked CheckAndCompile(const Source& templateSource, const GrammarReader& readGrammar,
                        const Limits& limits = {});
Checked CheckAndCompile(const Source& templateSource, const Source& grammarSource,
                        const Limits& limits = {});

// Throws Error, carrying the errors, when tarv would fail to validate or load the pair.
// The same single reading as CheckAndCompile.
Program Compile(const Source& templateSource, const Source& grammarSource);

// The seed rule. Text `index` of seed `seed` is tarv's text at clock seed
// (seed + m(index)) mod 2^32, where m is the MurmurHash3 finalizer kept to 31 bits: a
// bijection on 0 .. 2^31-1 with m(0) = 0. So text 0 of seed S is tarv's text at clock S, and
// seed 1234567 gives the text of tarv /p. Bit 31 of a seed never reaches a draw, so seeds S
// and S + 2^31 give the same texts. An index past kLastTextIndex throws Error (check
// "index-out-of-range").
inline constexpr std::uint32_t kLastTextIndex = 0x7FFFFFFF;
std::uint32_t EffectiveSeed(std::uint32_t seed, std::uint32_t index);

// One expansion made while generating a text: a token that took one of its items.
struct TraceRecord {
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::size_t begin = 0;  // the bytes of the text it produced: [begin, end)
  std::size_t end = 0;
  // The token, brackets included; for a later use of a named alias, the alias. A view of
  // the Program's memory, valid while any copy of the Program lives.
  std::string_view token;
  std::uint32_t item = kNone;     // the item chosen, from 0 in the token's section; kNone: a repeat
  Position place;                 // where that item's "<item>" stands in the grammar file
  std::uint32_t depth = 0;        // 0 for a token of the template's body
  std::string_view named;         // the target of a named compound token: the alias it gets
  std::uint32_t repeats = kNone;  // a later use of a named alias: the record it repeats
  // Made under a systematic number (the compound token, a later use of its alias, or any
  // token inside them, each choosing that number modulo its own count of items).
  std::optional<std::uint32_t> systematic;
  // A record of depth 0: the token of the template's body that it expands or repeats (a
  // compound token whole), as the bytes [templateBegin, templateEnd) of the template file,
  // and the line and column of its first byte. 0, 0 and {0, 0} for a deeper record.
  std::size_t templateBegin = 0;
  std::size_t templateEnd = 0;
  Position templatePlace;
};

// A text and where it came from: one record per expansion, in the order they were made,
// depth first, so that each record's range lies inside the one of the nearest earlier
// record of smaller depth, and the records of depth 0 with the literal text of the body
// between them make up the text.
struct TracedText {
  std::string text;  // byte for byte the text that Next and TextAt give
  std::vector<TraceRecord> records;
  bool complete = true;  // false when TraceOptions left records out
};

// Bounds on the records of a trace; the text is whole whatever they are.
struct TraceOptions {
  // Records that begin at or past this byte are left out (their enclosing ones are kept).
  std::size_t firstBytes = SIZE_MAX;
  // Records past this many are left out.
  std::size_t maxRecords = std::size_t{1} << 22;
};

// How often one item was chosen over some texts.
struct ItemUsage {
  std::string_view token;  // a view of the Program's memory, as TraceRecord's
  std::uint32_t item = 0;
  Position place;  // of the item's "<item>"
  std::uint64_t count = 0;
};

// How often each item was chosen over texts of one seed.
struct Usage {
  // Every item of every token that the template can reach (named by the body, or by an
  // item of a token it reaches), in the grammar's order; never chosen: count 0.
  std::vector<ItemUsage> items;
  // The expansions made, each choosing one item, drawn or not (a token of one item, a
  // systematic number): the sum of the counts. A named alias's repeat chooses nothing.
  std::uint64_t expansions = 0;
  std::uint32_t texts = 0;   // texts made, including those that failed
  std::uint32_t failed = 0;  // texts that failed, whose expansions up to the failure count
  // The first failure, explained as Next's Error would; empty when none failed.
  std::vector<Diagnostic> firstFailure;
};

// Texts 0, 1, 2, ... of one seed, up to kLastTextIndex: a later index throws Error (check
// "index-out-of-range"). A Generator that was moved from, or made from a Program that was,
// throws Error (check "moved-from") for every text.
class Generator {
 public:
  // Takes a text in consecutive pieces, in order, none of them empty. A piece is valid only
  // during the call that receives it: keep what you need by copying it.
  using TextSink = std::function<void(std::string_view piece)>;

  Generator(Program program, std::uint32_t seed, Limits limits = {});
  ~Generator();
  // A copy is at the same index of the same seed, with working memory of its own.
  Generator(const Generator& other);
  Generator& operator=(const Generator& other);
  Generator(Generator&& other) noexcept;
  Generator& operator=(Generator&& other) noexcept;

  // Text Index(), then moves to the next index. Throws Error for a text that fails to
  // generate (the index still moves on). An empty text is returned as it is, although
  // tarv reports it as a generation error.
  std::string Next();
  // Next's text written into `text`, which keeps its capacity: a loop that passes the same
  // string allocates only when a text outgrows every earlier one. On Error, `text` is left
  // as it was.
  void NextInto(std::string& text);
  // Text `index` of this seed, whatever the current index; does not move it.
  std::string TextAt(std::uint32_t index) const;
  // TextAt's text written into `text`, as NextInto writes it.
  void TextAtInto(std::uint32_t index, std::string& text) const;
  // Text `index` handed to `sink` once it is made, without a copy of the whole: for texts of
  // megabytes that go on to a file, a socket or a hash. A text that fails throws Error before
  // any piece; an empty text gives none. What the sink throws propagates, and the generator
  // stays usable.
  void WriteTextAt(std::uint32_t index, const TextSink& sink) const;
  // Text `index` handed to `sink` in pieces as it is made, so that it is never whole in
  // memory: for a caller that can take back what it was given, such as a file it can cut
  // short again. A text that fails throws Error after any number of pieces, which are then
  // part of no text. The pieces join to WriteTextAt's bytes.
  void StreamTextAt(std::uint32_t index, const TextSink& sink) const;
  // Text `index`, as TextAt gives it, without copying it out: the view is of this
  // generator's working memory and stays valid until it makes its next text, is assigned
  // to or is destroyed. Not const, since it hands out that memory.
  std::string_view TextViewAt(std::uint32_t index);
  // Text `index` and its trace; the text is the one TextAt gives, byte for byte, made with
  // the same draws, only more slowly. Throws Error as TextAt does.
  TracedText TracedAt(std::uint32_t index, const TraceOptions& options = {}) const;
  // Counts the items chosen in texts Index() .. Index() + count - 1 as they are made,
  // keeping none of them, and moves the index past them. Never throws Error: a text that
  // fails is counted in Usage.
  Usage CountUsage(std::uint32_t count);

  void Seek(std::uint32_t index) { nextIndex = index; }
  std::uint32_t Index() const { return nextIndex; }
  std::uint32_t Seed() const { return seed; }

 private:
  struct CWorkspace;
  class CClaim;

  // Makes text `index` in `workspace` and returns it, valid until the workspace's next text.
  std::string_view MakeText(CWorkspace& workspace, std::uint32_t index) const;

  Program program;
  std::uint32_t seed;
  Limits limits;
  std::uint32_t nextIndex = 0;
  // Made by the first text and reused by the later ones; it changes no text. A const call
  // that finds it taken by another call (on another thread, or a sink's) makes its text in a
  // workspace of its own.
  mutable std::unique_ptr<CWorkspace> workspace;
  mutable std::atomic<bool> workspaceTaken{false};
};

}  // namespace Tarv
