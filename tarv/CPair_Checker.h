#pragma once

#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

// Produces the findings of the façade's checks. The verdict of each stage is always tarv's
// own (CPair_Loader on the same bytes); the checkers that read the bytes only say where and
// why, so a finding and tarv can never disagree on whether a stage fails.
class CPair_Checker {
 public:
  // The findings of the validation and loading stages, up to the first stage that fails;
  // a null grammar checks the template's stages alone.
  static std::vector<Diagnostic> CheckStages(const Source& templateSource,
                                             const Source* grammarSource);
  // The same, and when every stage passes, the generation checks too.
  static std::vector<Diagnostic> Check(const Source& templateSource, const Source* grammarSource,
                                       const Limits& limits);
  static std::vector<Diagnostic> CheckGrammar(const Source& grammarSource);

  // The errors of `found`, each with the notes that follow it.
  static std::vector<Diagnostic> Errors(std::vector<Diagnostic> found);
};

}  // namespace Tarv
