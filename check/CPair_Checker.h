// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

class CFindings;
class CPair_Loader;

// Produces the findings of the façade's checks from one load of each file: tarv's own
// stages run once (CPair_Loader), and every finding is made from what the loaders recorded
// and from the loaded grammar and template, so a finding and tarv can never disagree on
// whether a stage fails. Every check is linear in the files, or n log n; each checker's
// header says which.
class CPair_Checker {
 public:
  // The pair's findings and, when no stage fails, its program, which keeps the findings.
  static Checked Run(const Source& templateSource, const GrammarReader& readGrammar,
                     const Limits& limits);
  static std::vector<Diagnostic> CheckGrammar(const Source& grammarSource, const Limits& limits);
  // One load of `grammar`, into `pair` (whose records it keeps), for CheckGrammar's
  // findings (into `alone`) and, for each template (which must name it), Run's (into
  // `each`). Returns whether the grammar loaded. `loadDone`, when given, is told so as soon
  // as the load is known to pass or fail, before the checks, so that a caller can let go of
  // what the new load replaces before the checks need their memory.
  static bool CheckGrammarWith(const Source& grammar, const std::vector<Source>& templates,
                               const Limits& limits, std::vector<Diagnostic>& alone,
                               std::vector<std::vector<Diagnostic>>& each, CPair_Loader& pair,
                               const std::function<void(bool loaded)>& loadDone = nullptr);
  // The errors of the template's stages alone; `pair` then holds the template when none.
  static std::vector<Diagnostic> CheckTemplateStages(const Source& templateSource,
                                                     CPair_Loader& pair);

  // The errors of `found`, each with the notes that follow it.
  static std::vector<Diagnostic> Errors(std::vector<Diagnostic> found);
  // What can explain a text that fails: the errors and the warnings of the generation
  // limits, each with its notes.
  static std::vector<Diagnostic> ExplainingFailures(const std::vector<Diagnostic>& found);

 private:
  // False when a stage fails; `compiled` then holds no program.
  static bool Check(Program::CCompiled& compiled, const GrammarReader& readGrammar,
                    const Limits& limits, Checked& checked);
  static bool TemplateStages(const Source& templateSource, CPair_Loader& pair, CFindings& findings);
  static bool GrammarStages(const Source& grammar, CPair_Loader& pair, CFindings& findings);
  // The templates' part of CheckGrammarWith, on the grammar that `pair` holds.
  static void CheckTemplatesWith(const Source& grammar, const std::vector<Source>& templates,
                                 const Limits& limits, const CPair_Loader& pair,
                                 const std::vector<Diagnostic>& listWarnings,
                                 std::vector<std::vector<Diagnostic>>& each);
  // `failure` is what was tried and why it failed, as COpen_Error words them.
  static void GrammarNotOpened(const CPair_Loader& pair, CFindings& templateFindings,
                               const std::string& grammarName, const std::string& failure);
  // Each file's findings in the order of their places, `firstFile`'s first, every note kept
  // after the finding it belongs to.
  static void Order(std::vector<Diagnostic>& found, const std::string& firstFile);
};

}  // namespace Tarv
