// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "grammar/CGrammar_Record.h"
#include "template/CTemplate_Record.h"

namespace Tarv {

class COutput_Channel;
class CGrammar;
class CGrammar_Manager;
class CTemplate;
class CTemplate_Manager;
class Source;

// Runs tarv's own stages (template validation and loading, then grammar validation and
// loading) once on a template's and a grammar's bytes, with a log channel that drops every
// line, so a verdict here is tarv's verdict on the same bytes. The managers record where
// they found each part and why a stage stopped, for the checks.
class CPair_Loader {
 public:
  enum class EStage : std::uint8_t {
    kTemplateValidation,
    kTemplateLoading,
    kGrammarValidation,
    kGrammarLoading,
    kPassed,
  };

  CPair_Loader();
  ~CPair_Loader();
  CPair_Loader(const CPair_Loader&) = delete;
  CPair_Loader& operator=(const CPair_Loader&) = delete;

  // The stage that failed, or kPassed.
  EStage LoadTemplate(const Source& templateSource);
  EStage LoadGrammar(const Source& grammarSource);

  // Require the matching Load... to have passed.
  const CTemplate& Template() const { return *loadedTemplate; }
  const CGrammar& Grammar() const { return *loadedGrammar; }
  // What each stage recorded, whatever its verdict.
  const CTemplate_Record& TemplateRecord() const { return templateRecord; }
  const CGrammar_Record& GrammarRecord() const { return grammarRecord; }
  // Frees the records once the checks are done with them, but for the grammar's
  // expansionPlaces.
  void DropRecords();

 private:
  std::unique_ptr<COutput_Channel> log;
  std::unique_ptr<CTemplate_Manager> templates;
  std::unique_ptr<CGrammar_Manager> grammars;
  const CTemplate* loadedTemplate = nullptr;
  const CGrammar* loadedGrammar = nullptr;
  CTemplate_Record templateRecord;
  CGrammar_Record grammarRecord;
};

}  // namespace Tarv
