// SPDX-License-Identifier: MIT
#include <memory>
#include <utility>

#include "check/CPair_Checker.h"
#include "tarv/CCompiled.h"
#include "tarv/tarv.h"

namespace Tarv {

Program::Program(std::shared_ptr<const CCompiled> compiledForm)
    : compiled(std::move(compiledForm)) {}

const Program::CCompiled& Program::Compiled() const {
  if (!compiled) {
    // A move leaves the shared pointer empty; a crash would tell the caller less.
    Diagnostic diagnostic;
    diagnostic.check = "moved-from";
    diagnostic.message =
        "this Program, or the Generator holding it, was moved from and holds no compiled pair";
    throw Error({diagnostic});
  }
  return *compiled;
}

Program Compile(const Source& templateSource, const Source& grammarSource) {
  Checked checked = CheckAndCompile(templateSource, grammarSource);
  if (!checked.program) {
    throw Error(CPair_Checker::Errors(std::move(checked.diagnostics)));
  }
  return std::move(*checked.program);
}

}  // namespace Tarv
