// SPDX-License-Identifier: MIT
#include <memory>
#include <utility>

#include "generator/CText_Generator.h"
#include "tarv/CCompiled.h"
#include "check/CPair_Checker.h"
#include "tarv/tarv.h"

namespace Tarv {

Program::Program(std::shared_ptr<const CCompiled> compiledForm)
    : compiled(std::move(compiledForm)) {}

Program Compile(const Source& templateSource, const Source& grammarSource) {
  auto compiled = std::make_shared<Program::CCompiled>(templateSource, grammarSource);
  CPair_Loader& pair = compiled->pair;
  if (pair.LoadTemplate(templateSource) != CPair_Loader::EStage::kPassed ||
      pair.LoadGrammar(grammarSource) != CPair_Loader::EStage::kPassed) {
    throw Error(CPair_Checker::Errors(CPair_Checker::CheckStages(templateSource, &grammarSource)));
  }
  compiled->tokenTrees = CText_Generator::ResolveTokens(pair.Template(), pair.Grammar());
  return Program(std::move(compiled));
}

}  // namespace Tarv
