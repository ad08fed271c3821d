// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tarv/CPair_Loader.h"
#include "tarv/tarv.h"

namespace Tarv {

// What Compile makes: the template and grammar as tarv loaded them, never changed again, so
// any number of generators on any threads may read them at once.
struct Program::CCompiled {
  explicit CCompiled(Source templateFile)
      : templateSource(std::move(templateFile)), grammarSource(Source::FromString({}, {})) {}

  Source templateSource;
  Source grammarSource;
  CPair_Loader pair;
  // The grammar's tree for each simple token of the template, looked up once for all texts.
  std::vector<std::uint32_t> tokenTrees;
  // The findings of the checks made with the compile that explain a text that fails: the
  // errors, and the warnings of the generation limits.
  std::vector<Diagnostic> findings;
};

}  // namespace Tarv
