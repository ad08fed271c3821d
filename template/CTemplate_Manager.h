#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "template/CTemplate.h"

namespace Tarv {

class COutput_Channel;
class CTag_Census;

// Checks template files and reads them into a CTemplate that it keeps for the run.
//
// A template file:
//   <template><head>
//   <tarv_version>1</tarv_version>
//   <grammar_file>animals.txt</grammar_file>
//   </head>
//   <body>The <noun> <verb>.</body>
//   </template>
// Each of the ten tags occurs exactly once. The body is literal text with tokens in it; a
// token runs from a "<" to the ">" that balances it, so <named<pet><noun>> is one token.
class CTemplate_Manager {
 public:
  class NoTemplateLoaded {};
  class InvalidTemplate {};
  class TemplateTokenError {};
  class GrammarNameNotFound {};

  // Checks the five tag pairs and the bracket balance of the body, logging every finding.
  // Throws InvalidTemplate, after all findings are logged, when the file fails.
  void ValidateTemplate(COutput_Channel& log, const std::string& fileName);

  // Reads the file into a new template; logs nothing. Throws NoTemplateLoaded.
  void LoadTemplate(COutput_Channel& log, const std::string& fileName);

  // The template held; throws NoTemplateLoaded when there is none.
  CTemplate& GetTemplate();

 private:
  bool CheckTagPair(COutput_Channel& log, const CTag_Census& census, std::string_view openTag,
                    std::string_view closeTag);
  void GetGrammarName(std::string_view file);
  void LoadBody(std::string_view file);

  std::string bytes;  // the file's bytes, which the template's texts point into
  std::unique_ptr<CTemplate> loadedTemplate;
};

}  // namespace Tarv
