#include "tarv/CPair_Loader.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/COutput_Channel.h"
#include "grammar/CGrammar_Manager.h"
#include "tarv/tarv.h"
#include "template/CTemplate_Manager.h"

namespace Tarv {

namespace {

// The managers read files by name, so the caller's bytes are handed to them through a
// private temporary file that is removed again at once.
class CByte_File {
 public:
  explicit CByte_File(const std::string& bytes) {
    const char* folder = std::getenv("TMPDIR");
    name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/tarv-XXXXXX";
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) {
      name.clear();
      return;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t step = write(descriptor, bytes.data() + written, bytes.size() - written);
      if (step <= 0) break;
      written += static_cast<std::size_t>(step);
    }
    close(descriptor);
  }
  ~CByte_File() {
    if (!name.empty()) std::remove(name.c_str());
  }
  CByte_File(const CByte_File&) = delete;
  CByte_File& operator=(const CByte_File&) = delete;

  const std::string& Name() const { return name; }

 private:
  std::string name;
};

}  // namespace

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
  const CByte_File file(templateSource.Bytes());
  try {
    templates->ValidateTemplate(*log, file.Name());
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    return EStage::kTemplateValidation;
  }
  try {
    templates->LoadTemplate(*log, file.Name());
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    return EStage::kTemplateLoading;
  }
  loadedTemplate = &templates->GetTemplate();
  return EStage::kPassed;
}

CPair_Loader::EStage CPair_Loader::LoadGrammar(const Source& grammarSource) {
  loadedGrammar = nullptr;
  const CByte_File file(grammarSource.Bytes());
  try {
    grammars->ValidateGrammar(*log, file.Name());
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    return EStage::kGrammarValidation;
  }
  try {
    grammars->LoadGrammar(*log, file.Name());
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    return EStage::kGrammarLoading;
  }
  loadedGrammar = &grammars->GetGrammar();
  return EStage::kPassed;
}

}  // namespace Tarv
