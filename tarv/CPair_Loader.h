// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

namespace Tarv {

class COutput_Channel;
class CGrammar;
class CGrammar_Manager;
class CTemplate;
class CTemplate_Manager;
class Source;

// Runs tarv's own stages (template validation and loading, then grammar validation and
// loading) on a template's and a grammar's bytes, with a log channel that drops every line,
// so a verdict here is tarv's verdict on the same bytes.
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

 private:
  std::unique_ptr<COutput_Channel> log;
  std::unique_ptr<CTemplate_Manager> templates;
  std::unique_ptr<CGrammar_Manager> grammars;
  const CTemplate* loadedTemplate = nullptr;
  const CGrammar* loadedGrammar = nullptr;
};

}  // namespace Tarv
