/*
 * Runs a template, a grammar or both through a fresh CPair_Loader and turns the first stage that
 * fails into a single finding, so an empty result means that each stage run has passed. The
 * finding names the file the failed stage was reading. Errors stands apart from the loader: it
 * filters a list of findings by severity and relies on their order.
 */
#include "tarv/CPair_Checker.h"

#include <utility>

#include "tarv/CPair_Loader.h"

namespace Tarv {

namespace {

using EStage = CPair_Loader::EStage;

// The finding for a stage that failed when no checker could say more.
Diagnostic StageFailure(EStage stage, const Source& source) {
  Diagnostic diagnostic;
  diagnostic.file = source.Name();
  switch (stage) {
    case EStage::kTemplateValidation:
      diagnostic.check = "template-invalid";
      diagnostic.message = "the template fails validation";
      break;
    case EStage::kTemplateLoading:
      diagnostic.check = "template-load";
      diagnostic.message = "the template fails to load";
      break;
    case EStage::kGrammarValidation:
      diagnostic.check = "grammar-invalid";
      diagnostic.message = "the grammar fails validation";
      break;
    case EStage::kGrammarLoading:
      diagnostic.check = "grammar-load";
      diagnostic.message = "the grammar fails to load";
      break;
    // Callers test for kPassed before they ask for a finding; here only the file name would be
    // set.
    case EStage::kPassed:
      break;
  }
  return diagnostic;
}

}  // namespace

std::vector<Diagnostic> CPair_Checker::CheckStages(const Source& templateSource,
                                                   const Source* grammarSource) {
  CPair_Loader pair;
  const EStage templateStage = pair.LoadTemplate(templateSource);
  // A failed template ends the check, so the grammar is not loaded and its faults stay unreported
  // until the template passes.
  if (templateStage != EStage::kPassed) {
    return {StageFailure(templateStage, templateSource)};
  }
  if (grammarSource == nullptr) {
    return {};
  }
  const EStage grammarStage = pair.LoadGrammar(*grammarSource);
  if (grammarStage != EStage::kPassed) {
    return {StageFailure(grammarStage, *grammarSource)};
  }
  return {};
}

std::vector<Diagnostic> CPair_Checker::Check(const Source& templateSource,
                                             const Source* grammarSource, const Limits&) {
  return CheckStages(templateSource, grammarSource);
}

std::vector<Diagnostic> CPair_Checker::CheckGrammar(const Source& grammarSource) {
  CPair_Loader pair;
  const EStage stage = pair.LoadGrammar(grammarSource);
  if (stage != EStage::kPassed) {
    return {StageFailure(stage, grammarSource)};
  }
  return {};
}

std::vector<Diagnostic> CPair_Checker::Errors(std::vector<Diagnostic> found) {
  std::vector<Diagnostic> errors;
  // Any severity other than error or warning leaves this flag alone and so shares the fate of the
  // finding before it: error, note, warning, note yields the error and the first note. Notes ahead
  // of the first error or warning are dropped.
  bool afterError = false;
  for (Diagnostic& diagnostic : found) {
    if (diagnostic.severity == Severity::kError) {
      afterError = true;
    } else if (diagnostic.severity == Severity::kWarning) {
      afterError = false;
    }
    if (afterError) {
      errors.push_back(std::move(diagnostic));
    }
  }
  return errors;
}

}  // namespace Tarv
