// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>

#include "check/CFindings.h"
#include "tarv/CGrammar_Map.h"
#include "tarv/CTemplate_Map.h"
#include "tarv/tarv.h"

namespace Tarv {

class CGrammar;
class CTemplate;

// Finds what can go wrong in generation, on the template and grammar as tarv loaded them:
// an error for each failure that some choice of expansions reaches, and warnings for
// recursion that may run past the limits and for listed tokens nothing reaches.
class CGeneration_Checker {
 public:
  CGeneration_Checker(const CGrammar& grammar, const CGrammar_Map& grammarMap,
                      CFindings& grammarFindings, const Limits& limits);
  ~CGeneration_Checker();
  CGeneration_Checker(const CGeneration_Checker&) = delete;
  CGeneration_Checker& operator=(const CGeneration_Checker&) = delete;

  // Walks the body as tarv does, reporting in the template what fails there and in the
  // grammar what fails in the tokens it reaches, then the warnings for those tokens.
  void CheckTemplate(const CTemplate& body, const CTemplate_Map& bodyMap,
                     CFindings& templateFindings);
  // With no template: every listed token may be used, so every one is checked.
  void CheckAllTokens();

 private:
  class CAnalysis;
  std::unique_ptr<CAnalysis> analysis;
};

}  // namespace Tarv
