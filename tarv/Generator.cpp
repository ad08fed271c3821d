// SPDX-License-Identifier: MIT
#include <string>
#include <utility>

#include "generator/CText_Generator.h"
#include "tarv/CCompiled.h"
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

}  // namespace

// One text generator for all the texts of a Generator: only its seed changes between them.
struct Generator::CWorkspace {
  explicit CWorkspace(const Limits& limits) { generator.SetLimits(ToGeneratorLimits(limits)); }
  CText_Generator generator;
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

}  // namespace Tarv
