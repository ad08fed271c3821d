// SPDX-License-Identifier: MIT
#include <algorithm>
#include <utility>

#include "check/CPair_Checker.h"
#include "tarv/CPair_Loader.h"
#include "tarv/tarv.h"
#include "template/CTemplate.h"

namespace Tarv {

// Warnings and notes do not count, so a result can carry findings and still answer false here; so
// does an empty list.
bool Checked::HasErrors() const {
  return std::any_of(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

Source ReadGrammarFile(const std::string& grammarFileName) {
  return Source::FromFile(grammarFileName);
}

Checked CheckAndCompile(const Source& templateSource, const GrammarReader& readGrammar,
                        const Limits& limits) {
  return CPair_Checker::Run(templateSource, readGrammar, limits);
}

Checked CheckAndCompile(const Source& templateSource, const Source& grammarSource,
                        const Limits& limits) {
  // The reader ignores the file name it is asked for and returns the grammar already in hand, so
  // the name in the template's head opens no file. It holds grammarSource by reference and must
  // not outlive this call.
  return CPair_Checker::Run(
      templateSource, [&](const std::string&) { return grammarSource; }, limits);
}

std::vector<Diagnostic> Check(const Source& templateSource, const Source& grammarSource,
                              const Limits& limits) {
  return CheckAndCompile(templateSource, grammarSource, limits).diagnostics;
}

std::vector<Diagnostic> CheckGrammar(const Source& grammarSource) {
  return CPair_Checker::CheckGrammar(grammarSource, Limits{});
}

std::vector<Diagnostic> CheckTemplate(const Source& templateSource, const Limits& limits) {
  // Unlike Check, this takes no grammar from the caller: ReadGrammarFile opens it as a file under
  // the name the checker passes.
  return CheckAndCompile(templateSource, ReadGrammarFile, limits).diagnostics;
}

std::string GrammarFileName(const Source& templateSource) {
  CPair_Loader pair;
  std::vector<Diagnostic> errors = CPair_Checker::CheckTemplateStages(templateSource, pair);
  // The template is read from the pair only once the stages return no finding; otherwise the
  // findings leave as an Error.
  if (!errors.empty()) throw Error(std::move(errors));
  return pair.Template().grammarFileName;
}

}  // namespace Tarv
