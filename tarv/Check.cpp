// SPDX-License-Identifier: MIT
#include <utility>

#include "check/CPair_Checker.h"
#include "tarv/CPair_Loader.h"
#include "tarv/tarv.h"
#include "template/CTemplate.h"

namespace Tarv {

std::vector<Diagnostic> Check(const Source& templateSource, const Source& grammarSource,
                              const Limits& limits) {
  return CPair_Checker::Check(templateSource, &grammarSource, limits);
}

std::vector<Diagnostic> CheckGrammar(const Source& grammarSource) {
  return CPair_Checker::CheckGrammar(grammarSource, Limits{});
}

std::vector<Diagnostic> CheckTemplate(const Source& templateSource, const Limits& limits) {
  std::vector<Diagnostic> found = CPair_Checker::CheckStages(templateSource, nullptr);
  if (!found.empty()) {
    return found;
  }
  const std::string grammarName = GrammarFileName(templateSource);
  try {
    const Source grammarSource = Source::FromFile(grammarName);
    return CPair_Checker::Check(templateSource, &grammarSource, limits);
  } catch (const Error&) {
    found = CPair_Checker::Check(templateSource, nullptr, limits);
    CPair_Checker::GrammarNotOpened(templateSource, grammarName, found);
    return found;
  }
}

std::string GrammarFileName(const Source& templateSource) {
  CPair_Loader pair;
  if (pair.LoadTemplate(templateSource) != CPair_Loader::EStage::kPassed) {
    throw Error(CPair_Checker::Errors(CPair_Checker::CheckStages(templateSource, nullptr)));
  }
  return pair.Template().grammarFileName;
}

}  // namespace Tarv
