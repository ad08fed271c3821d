// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "check/CFindings.h"
#include "check/CFixed_Points.h"
#include "check/CGrammar_Reports.h"
#include "check/CGrowth.h"
#include "check/CReachability.h"
#include "check/CSystematic_Walk.h"
#include "grammar/CGrammar_Record.h"
#include "tarv/tarv.h"
#include "template/CTemplate_Record.h"

namespace Tarv {

class CGrammar;
class CTemplate;

// Finds what can go wrong in generation, on the template and grammar as tarv loaded them:
// an error for each failure that some choice of expansions reaches, and warnings for
// recursion that may run past the limits and for listed tokens nothing reaches. It walks
// the body once as tarv does, and asks four analyses of the grammar:
//   CFixed_Points   which tokens can finish, fail, or be empty (linear);
//   CReachability   what random expansion reaches, and what fails there (linear);
//   CSystematic_Walk what a systematic token's numbered expansion does (bounded by the
//                   generation limits);
//   CGrowth         mean sizes and growing recursions (linear, a fixed number of rounds).
class CGeneration_Checker {
 public:
  CGeneration_Checker(const CGrammar& grammar, const CGrammar_Record& grammarRecord,
                      CFindings& grammarFindings, const Limits& limits);

  // Walks the body as tarv does, reporting in the template what fails there and in the
  // grammar what fails in the tokens it reaches, then the warnings for those tokens.
  void CheckTemplate(const CTemplate& body, const CTemplate_Record& bodyRecord,
                     CFindings& templateFindings);
  // With no template: every listed token may be used, so every one is checked.
  void CheckAllTokens();

 private:
  struct CBinding {
    bool systematic = false;
    std::uint32_t tree = 0;  // the systematic target
    std::uint32_t counter = 0;
    bool mayBeEmpty = false;  // the named value
  };
  // What the walk of one body has found so far.
  struct CBody {
    const CTemplate* body = nullptr;
    const CTemplate_Record* record = nullptr;
    CFindings* findings = nullptr;
    std::unordered_map<std::string, CBinding> bindings;
    bool mayBeEmpty = true;
    bool reachedEnd = true;
    double totalTokens = 0.0;  // what the body costs on average,
    double totalBytes = 0.0;
    std::uint32_t biggest = CGrammar_Record::kNone;  // and the token that costs most
    std::uint32_t biggestAt = 0;
  };

  // Each returns false when the walk stops at segment `i`.
  bool WalkCompound(std::uint32_t i, const std::string& token);
  bool WalkSimple(std::uint32_t i, std::string_view token);
  void WalkInvalid(std::uint32_t i, const std::string& token);
  void ReportUnknown(std::uint32_t i, const std::string& token);
  void ReportStrayBracket(std::uint32_t i);
  // An error at segment `i`, pointing at `token` within it (a compound token's target).
  Diagnostic& Report(std::uint32_t i, std::string_view token, std::string check,
                     std::string message);
  void Account(std::uint32_t tree, std::uint32_t i);
  // False when no choice of expansions lets the text go on.
  bool ExpandRandom(std::uint32_t tree);
  bool ExpandNumbered(std::uint32_t i, std::string_view token, std::uint32_t tree,
                      std::uint32_t number, bool& empty);
  void FinishBody();
  void WarnAboutLargeText();
  void WarnAboutUnused();

  const CGrammar& grammar;
  CFindings& grammarFindings;
  Limits limits;
  CGrammar_Reports reports;
  CFixed_Points points;
  CReachability reach;
  CSystematic_Walk walk;
  CGrowth growth;
  CBody current;
};

}  // namespace Tarv
