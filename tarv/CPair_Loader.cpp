// SPDX-License-Identifier: MIT
#include "tarv/CPair_Loader.h"

#include <new>
#include <string>

#include "app/COutput_Channel.h"
#include "grammar/CGrammar_Manager.h"
#include "tagfile/CInput_File.h"
#include "tarv/tarv.h"
#include "template/CTemplate_Manager.h"

namespace Tarv {

CPair_Loader::CPair_Loader()
    : log(std::make_unique<COutput_Channel>()),
      templates(std::make_unique<CTemplate_Manager>()),
      grammars(std::make_unique<CGrammar_Manager>()) {
  // Unopened and silent: a library must never write into its host's standard output.
  log->SetSilent(true);
}

CPair_Loader::~CPair_Loader() = default;

CPair_Loader::EStage CPair_Loader::LoadTemplate(const Source& templateSource) {
  loadedTemplate = nullptr;
  templateRecord = {};
  templates->KeepRecord(&templateRecord);
  templates->UseTemplate(CInput_File::Sharing(templateSource.Name(), templateSource.bytes));
  try {
    templates->ValidateTemplate(*log);
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    return EStage::kTemplateValidation;
  }
  try {
    templates->LoadTemplate(*log);
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    return EStage::kTemplateLoading;
  }
  loadedTemplate = &templates->GetTemplate();
  return EStage::kPassed;
}

CPair_Loader::EStage CPair_Loader::LoadGrammar(const Source& grammarSource) {
  loadedGrammar = nullptr;
  grammarRecord = {};
  grammars->KeepRecord(&grammarRecord);
  grammars->UseGrammar(CInput_File::Sharing(grammarSource.Name(), grammarSource.bytes));
  try {
    grammars->ValidateGrammar(*log);
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    return EStage::kGrammarValidation;
  }
  try {
    grammars->LoadGrammar(*log);
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    // Not a finding about the file: the caller's handler for memory decides.
    if (grammars->RanOutOfMemory()) throw std::bad_alloc();
    return EStage::kGrammarLoading;
  }
  loadedGrammar = &grammars->GetGrammar();
  return EStage::kPassed;
}

void CPair_Loader::DropRecords() {
  templateRecord = {};
  // The items' places stay: a trace names an expansion's item long after the checks.
  std::vector<std::uint32_t> itemPlaces = std::move(grammarRecord.expansionPlaces);
  grammarRecord = {};
  grammarRecord.expansionPlaces = std::move(itemPlaces);
}

}  // namespace Tarv
