// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Record.h"
#include "tagfile/CInput_File.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

class COutput_Channel;

// Checks grammar files and compiles them into a CGrammar that it keeps for the run.
//
// A grammar file:
//   <grammar><head><tarv_version>1</tarv_version></head>
//   <body>
//     <tokenlist><item><noun></item> ...</tokenlist>
//     <expansionlist>
//       <noun><item>dog</item><item>big <noun></item></noun> ...
//     </expansionlist>
//   </body></grammar>
// Each token-list item names a token; each token has a section, opened by its name and
// closed by the name with "/" after its first byte, whose items are its expansions.
class CGrammar_Manager {
 public:
  class NoGrammarLoaded {};
  class InvalidGrammar {};
  class GrammarTokenListError {};
  class GrammarExpansionError {};
  class ParseFailed {};

  // Reads the named file once; validation and loading then work on the bytes read.
  void ReadGrammar(const std::string& fileName);
  // Takes an input read elsewhere (or made from bytes) in place of reading a file.
  void UseGrammar(CInput_File input);
  // True when the input was read from that file (device and inode).
  bool IsInputFile(dev_t device, ino_t inode) const;
  // The next validation and load also write where they found each part, and where and
  // why they stopped, into `kept` (null: nothing is kept, as for tarv's own run).
  void KeepRecord(CGrammar_Record* kept);

  // Checks the six tag pairs and the bracket balance of the body, logging every finding.
  // Throws InvalidGrammar, after all findings are logged, when the input fails or could not
  // be opened.
  void ValidateGrammar(COutput_Channel& log);

  // Compiles the input into a new grammar. On failure logs one line and throws
  // NoGrammarLoaded; the grammar then holds what was loaded up to the failure.
  void LoadGrammar(COutput_Channel& log);

  // True when the last LoadGrammar stopped because memory ran out making the grammar: tarv
  // logs that as a failed load, while the library's callers want std::bad_alloc.
  bool RanOutOfMemory() const { return outOfMemory; }

  // The grammar held; throws NoGrammarLoaded when there is none.
  CGrammar& GetGrammar();

  // Splits one item text into literal and token segments and adds them to the grammar's
  // last tree as one expansion. Throws ParseFailed, adding nothing, for a "<" without its
  // ">" or a ">" after the last "<".
  static void ParseExpansion(CGrammar& grammar, std::string_view text);

 private:
  void Compile();
  // Notes the first stage that stopped in the record, if one is kept.
  void Stop(CGrammar_Record::EStop why);

  CInput_File input;  // its bytes are the ones the grammar's texts point into
  // The item tags' places, found by validation in its pass over the input, for loading.
  std::unique_ptr<CTagFile_Manager::CMark_Places> itemPlaces;
  // Validation's findings, which say where each outline tag first stands.
  std::unique_ptr<std::vector<CTagFile_Manager::CFinding>> outlineFound;
  std::unique_ptr<CGrammar> grammar;
  CGrammar_Record* record = nullptr;
  bool outOfMemory = false;
};

}  // namespace Tarv
