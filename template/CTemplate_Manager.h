// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tagfile/CInput_File.h"
#include "template/CTemplate.h"
#include "template/CTemplate_Record.h"

namespace Tarv {

class COutput_Channel;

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

  // Reads the named file once; validation and loading then work on the bytes read.
  void ReadTemplate(const std::string& fileName);
  // Takes an input read elsewhere (or made from bytes) in place of reading a file.
  void UseTemplate(CInput_File input);

  // The grammar file name that the input's grammar file element gives, as loading will read
  // it; "" when the input is not open or has no such element.
  std::string GrammarFileNameOfInput() const;
  // True when the input was read from that file (device and inode).
  bool IsInputFile(dev_t device, ino_t inode) const;
  // The next validation and load also write where they found each part, and where and
  // why they stopped, into `kept` (null: nothing is kept, as for tarv's own run).
  void KeepRecord(CTemplate_Record* kept);

  // Checks the five tag pairs and the bracket balance of the body, logging every finding.
  // Throws InvalidTemplate, after all findings are logged, when the input fails or could not
  // be opened.
  void ValidateTemplate(COutput_Channel& log);

  // Compiles the input into a new template; logs nothing. Throws NoTemplateLoaded.
  void LoadTemplate(COutput_Channel& log);

  // The template held; throws NoTemplateLoaded when there is none.
  CTemplate& GetTemplate();

 private:
  void GetGrammarName(std::string_view file);
  void LoadBody(std::string_view file);
  // Notes the first stage that stopped in the record, if one is kept.
  void Stop(CTemplate_Record::EStop why);

  CInput_File input;  // its bytes are the ones the template's texts point into
  std::unique_ptr<CTemplate> loadedTemplate;
  CTemplate_Record* record = nullptr;
};

}  // namespace Tarv
