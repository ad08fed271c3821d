// SPDX-License-Identifier: MIT
#include <atomic>
#include <string>
#include <utility>

#include "generator/CText_Generator.h"
#include "tarv/CCompiled.h"
#include "tarv/CItem_Places.h"
#include "tarv/CLine_Starts.h"
#include "tarv/CTrace_Recorder.h"
#include "tarv/CUsage_Counter.h"
#include "tarv/tarv.h"

namespace Tarv {

namespace {

CText_Generator::CLimits ToGeneratorLimits(const Limits& limits) {
  CText_Generator::CLimits result;
  result.maxTextBytes = limits.maxTextBytes;
  result.maxTokenExpansions = limits.maxTokenExpansions;
  result.maxPendingSegments = limits.maxPendingSegments;
  return result;
}

// The findings that explain a failed text: a first line naming the text, then the errors
// and warnings that the checks made when the pair was compiled.
std::vector<Diagnostic> ExplainFailure(const Program::CCompiled& compiled, std::uint32_t seed,
                                       std::uint32_t index) {
  std::vector<Diagnostic> found;
  for (const Diagnostic& diagnostic : compiled.findings) {
    if (diagnostic.severity != Severity::kNote || !found.empty()) {
      found.push_back(diagnostic);
    }
  }
  Diagnostic failed;
  failed.file = compiled.templateSource.Name();
  failed.check = "generation-failed";
  failed.message = "text " + std::to_string(index) + " of seed " + std::to_string(seed) +
                   " (clock seed " + std::to_string(EffectiveSeed(seed, index)) +
                   ") failed to generate";
  found.insert(found.begin(), std::move(failed));
  return found;
}

// Has a generator tell `listener` of its expansions while it lives.
class CListening {
 public:
  CListening(CText_Generator& heard, CExpansion_Listener& listener) : generator(heard) {
    generator.Listen(&listener);
  }
  ~CListening() { generator.Listen(nullptr); }
  CListening(const CListening&) = delete;
  CListening& operator=(const CListening&) = delete;

 private:
  CText_Generator& generator;
};

// The seed rule's clock seed for text `index`; an index out of range is refused under the
// template's name, as a failed text is.
std::uint32_t ClockSeed(const Program::CCompiled& compiled, std::uint32_t seed,
                        std::uint32_t index) {
  try {
    return EffectiveSeed(seed, index);
  } catch (const Error& error) {
    std::vector<Diagnostic> found = error.Diagnostics();
    for (Diagnostic& diagnostic : found) diagnostic.file = compiled.templateSource.Name();
    throw Error(std::move(found));
  }
}

// Hands a generator's pieces to a caller's sink for the life of one text.
class CStreaming : public CText_Sink {
 public:
  CStreaming(CText_Generator& made, const Generator::TextSink& taker)
      : generator(made), sink(taker) {
    generator.StreamTo(this);
  }
  ~CStreaming() override { generator.StreamTo(nullptr); }
  CStreaming(const CStreaming&) = delete;
  CStreaming& operator=(const CStreaming&) = delete;
  void Take(std::string_view piece) override { sink(piece); }

 private:
  CText_Generator& generator;
  const Generator::TextSink& sink;
};

}  // namespace

// One text generator for all the texts of a Generator: only its seed changes between them.
struct Generator::CWorkspace {
  explicit CWorkspace(const Limits& limits) { generator.SetLimits(ToGeneratorLimits(limits)); }
  // The places of the grammar's items, found with the first trace or count that needs them.
  const CItem_Places& Places(const Program::CCompiled& compiled) {
    if (!places) {
      places = std::make_unique<CItem_Places>(compiled.pair.GrammarRecord().expansionPlaces,
                                              compiled.grammarSource.Bytes());
    }
    return *places;
  }
  // The line starts of the template, found with the first trace.
  const CLine_Starts& TemplateLines(const Program::CCompiled& compiled) {
    if (!templateLines) {
      templateLines = std::make_unique<CLine_Starts>(compiled.templateSource.Bytes());
    }
    return *templateLines;
  }
  CText_Generator generator;
  std::unique_ptr<CItem_Places> places;
  std::unique_ptr<CLine_Starts> templateLines;
};

// The workspace one const call makes its text in: the generator's own when no other call
// holds it, which costs one atomic exchange, else a fresh one for this call alone, so that
// calls on many threads never wait for each other nor share memory they write.
class Generator::CClaim {
 public:
  explicit CClaim(const Generator& generator)
      : owner(generator),
        held(!generator.workspaceTaken.exchange(true, std::memory_order_acquire)) {}
  ~CClaim() {
    if (held) owner.workspaceTaken.store(false, std::memory_order_release);
  }
  CClaim(const CClaim&) = delete;
  CClaim& operator=(const CClaim&) = delete;

  CWorkspace& Workspace() {
    std::unique_ptr<CWorkspace>& slot = held ? owner.workspace : fresh;
    if (!slot) slot = std::make_unique<CWorkspace>(owner.limits);
    return *slot;
  }

 private:
  const Generator& owner;
  const bool held;
  std::unique_ptr<CWorkspace> fresh;
};

Generator::Generator(Program compiledProgram, std::uint32_t textSeed, Limits textLimits)
    : program(std::move(compiledProgram)), seed(textSeed), limits(textLimits) {}

Generator::~Generator() = default;

Generator::Generator(const Generator& other)
    : program(other.program), seed(other.seed), limits(other.limits), nextIndex(other.nextIndex) {}

Generator& Generator::operator=(const Generator& other) {
  if (this != &other) {
    program = other.program;
    seed = other.seed;
    limits = other.limits;
    nextIndex = other.nextIndex;
    workspace.reset();
  }
  return *this;
}

// Written out: the claim flag is an atomic, which does not move. A move, like any member
// that is not const, runs while no other call on either generator does.
Generator::Generator(Generator&& other) noexcept
    : program(std::move(other.program)),
      seed(other.seed),
      limits(other.limits),
      nextIndex(other.nextIndex),
      workspace(std::move(other.workspace)) {}

Generator& Generator::operator=(Generator&& other) noexcept {
  program = std::move(other.program);
  seed = other.seed;
  limits = other.limits;
  nextIndex = other.nextIndex;
  workspace = std::move(other.workspace);
  return *this;
}

std::string Generator::Next() {
  const std::uint32_t index = nextIndex++;
  return TextAt(index);
}

void Generator::NextInto(std::string& text) {
  const std::uint32_t index = nextIndex++;
  TextAtInto(index, text);
}

std::string Generator::TextAt(std::uint32_t index) const {
  CClaim claim(*this);
  return std::string(MakeText(claim.Workspace(), index));
}

void Generator::TextAtInto(std::uint32_t index, std::string& text) const {
  CClaim claim(*this);
  text.assign(MakeText(claim.Workspace(), index));
}

void Generator::WriteTextAt(std::uint32_t index, const TextSink& sink) const {
  CClaim claim(*this);
  const std::string_view text = MakeText(claim.Workspace(), index);
  if (!text.empty()) sink(text);
}

void Generator::StreamTextAt(std::uint32_t index, const TextSink& sink) const {
  CClaim claim(*this);
  CWorkspace& work = claim.Workspace();
  std::string_view rest;
  {
    const CStreaming streaming(work.generator, sink);
    rest = MakeText(work, index);
  }
  if (!rest.empty()) sink(rest);
}

std::string_view Generator::TextViewAt(std::uint32_t index) {
  // The view outlives the call, so it is of the generator's own workspace, never a fresh one.
  if (!workspace) workspace = std::make_unique<CWorkspace>(limits);
  return MakeText(*workspace, index);
}

std::string_view Generator::MakeText(CWorkspace& work, std::uint32_t index) const {
  const Program::CCompiled& compiled = program.Compiled();
  CText_Generator& generator = work.generator;
  generator.SetSeed(ClockSeed(compiled, seed, index));
  generator.DropText();  // the last text is not returned again, so its buffer is reused
  try {
    generator.Generate(compiled.pair.Template(), compiled.pair.Grammar(), compiled.tokenTrees);
  } catch (const CText_Generator::GenerateError&) {
    throw Error(ExplainFailure(compiled, seed, index));
  }
  try {
    return generator.GetText();
  } catch (const CText_Generator::GenerateError&) {
    return {};  // an empty text, which GetText refuses
  }
}

TracedText Generator::TracedAt(std::uint32_t index, const TraceOptions& options) const {
  const Program::CCompiled& compiled = program.Compiled();
  CClaim claim(*this);
  CWorkspace& work = claim.Workspace();
  TracedText traced;
  CTrace_Recorder recorder(compiled.pair.Grammar(), work.Places(compiled),
                           work.TemplateLines(compiled), options, traced);
  const CListening listening(work.generator, recorder);
  traced.text = MakeText(work, index);
  return traced;
}

Usage Generator::CountUsage(std::uint32_t count) {
  const Program::CCompiled& compiled = program.Compiled();
  if (!workspace) workspace = std::make_unique<CWorkspace>(limits);
  CWorkspace& work = *workspace;
  Usage usage;
  CUsage_Counter counter(compiled.pair.Grammar());
  {
    const CListening listening(work.generator, counter);
    for (; usage.texts < count; ++usage.texts) {
      try {
        MakeText(work, nextIndex++);
      } catch (const Error& error) {
        if (usage.failed++ == 0) usage.firstFailure = error.Diagnostics();
      }
    }
  }
  counter.Report(compiled.pair.Template(), work.Places(compiled), usage);
  return usage;
}

}  // namespace Tarv
