// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

class CFindings;
class CGrammar_Map;
class CPair_Loader;

// Produces the findings of the façade's checks. The verdict of each stage is always tarv's
// own (CPair_Loader on the same bytes); the checkers that read the bytes only say where and
// why, so a finding and tarv can never disagree on whether a stage fails.
class CPair_Checker {
 public:
  // The errors of the validation and loading stages, up to the first stage that fails; a
  // null grammar checks the template's stages alone.
  static std::vector<Diagnostic> CheckStages(const Source& templateSource,
                                             const Source* grammarSource);
  // The same with the warnings, and when every stage passes, the generation checks too.
  static std::vector<Diagnostic> Check(const Source& templateSource, const Source* grammarSource,
                                       const Limits& limits);
  static std::vector<Diagnostic> CheckGrammar(const Source& grammarSource, const Limits& limits);
  // The finding, at <grammar_file>, for a grammar that cannot be opened.
  static void GrammarNotOpened(const Source& templateSource, const std::string& grammarName,
                               std::vector<Diagnostic>& found);

  // The errors of `found`, each with the notes that follow it.
  static std::vector<Diagnostic> Errors(std::vector<Diagnostic> found);

 private:
  // False when a stage fails. A null `limits` stops after the stages.
  static bool Run(const Source& templateSource, const Source* grammarSource, const Limits* limits,
                  std::vector<Diagnostic>& found);
  static bool CheckGrammarStages(CPair_Loader& pair, CFindings& grammarFindings, CGrammar_Map& map,
                                 std::vector<Diagnostic>& found);
};

}  // namespace Tarv
