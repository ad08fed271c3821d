// SPDX-License-Identifier: MIT
#include <string>
#include <utility>

#include "generator/CText_Generator.h"
#include "tarv/CCompiled.h"
#include "tarv/CItem_Places.h"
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

}  // namespace

// One text generator for all the texts of a Generator: only its seed changes between them.
struct Generator::CWorkspace {
  explicit CWorkspace(const Limits& limits) { generator.SetLimits(ToGeneratorLimits(limits)); }
  // The places of the grammar's items, found with the first trace or count that needs them.
  const CItem_Places& Places(const Program::CCompiled& compiled) {
    if (!places) {
      places =
          std::make_unique<CItem_Places>(compiled.pair.Grammar(), compiled.grammarSource.Bytes());
    }
    return *places;
  }
  CText_Generator generator;
  std::unique_ptr<CItem_Places> places;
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

Generator::Generator(Generator&& other) noexcept = default;
Generator& Generator::operator=(Generator&& other) noexcept = default;

std::string Generator::Next() {
  const std::uint32_t index = nextIndex++;
  return TextAt(index);
}

std::string Generator::TextAt(std::uint32_t index) const { return std::string(TextViewAt(index)); }

std::string_view Generator::TextViewAt(std::uint32_t index) const {
  const Program::CCompiled& compiled = program.Compiled();
  if (!workspace) workspace = std::make_unique<CWorkspace>(limits);
  CText_Generator& generator = workspace->generator;
  generator.SetSeed(EffectiveSeed(seed, index));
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
  if (!workspace) workspace = std::make_unique<CWorkspace>(limits);
  TracedText traced;
  CTrace_Recorder recorder(compiled.pair.Grammar(), workspace->Places(compiled), options, traced);
  const CListening listening(workspace->generator, recorder);
  traced.text = TextViewAt(index);
  return traced;
}

Usage Generator::CountUsage(std::uint32_t count) {
  const Program::CCompiled& compiled = program.Compiled();
  if (!workspace) workspace = std::make_unique<CWorkspace>(limits);
  Usage usage;
  CUsage_Counter counter(compiled.pair.Grammar());
  {
    const CListening listening(workspace->generator, counter);
    for (; usage.texts < count; ++usage.texts) {
      try {
        TextViewAt(nextIndex++);
      } catch (const Error& error) {
        if (usage.failed++ == 0) usage.firstFailure = error.Diagnostics();
      }
    }
  }
  counter.Report(compiled.pair.Template(), workspace->Places(compiled), usage);
  return usage;
}

}  // namespace Tarv
