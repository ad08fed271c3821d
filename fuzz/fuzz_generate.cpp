// SPDX-License-Identifier: MIT
// Generation from a fuzzed template and grammar, split from one input at its first byte
// 0x1E, with the fixed seed. Both files are loaded without validation, since loading and
// generation must hold up on anything. Beyond "no crash": Tarv, given the reference's small
// limits, writes exactly the plain reference generator's text, or fails exactly when the
// reference fails or goes past a limit; and a failing call leaves the previous text.
#include <cstddef>
#include <cstdint>

#include "app/COutput_Channel.h"
#include "fuzz/CFuzz_Support.h"
#include "fuzz/CReference_Generator.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar_Manager.h"
#include "template/CTemplate_Manager.h"
#include "testsupport/CConsole_Capture.h"

namespace Tarv::Fuzzing {
namespace {

constexpr char kSeparator = '\x1e';

bool LoadBoth(CTemplate_Manager& templates, CGrammar_Manager& grammars,
              const std::string& templateName, const std::string& grammarName) {
  const Testing::CConsole_Capture capture;  // the grammar loader's failure line
  COutput_Channel log;
  try {
    templates.ReadTemplate(templateName);
    templates.LoadTemplate(log);
    grammars.ReadGrammar(grammarName);
    grammars.LoadGrammar(log);
    return true;
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
  }
  return false;
}

void CheckGeneration(const CTemplate& source, const CGrammar& grammar) {
  using CReference = CReference_Generator;
  const CReference::CResult expected = CReference::Generate(source, grammar);
  CText_Generator generator;
  generator.SetLimits(
      {CReference::kMaxTextBytes, CReference::kMaxExpansions, CReference::kMaxPending});
  // A text made first, with no draw, shows whether a failing call keeps it.
  CTemplate previous;
  previous.AddSegment(true, "previous");
  generator.Generate(previous, grammar);
  bool failed = false;
  try {
    generator.Generate(source, grammar);
  } catch (const CText_Generator::GenerateError&) {
    failed = true;
  }
  Require(failed == (expected.outcome != CReference::COutcome::Text),
          "generation fails exactly when the reference fails or passes a limit");
  if (failed) {
    Require(generator.GetText() == "previous", "a failing call leaves the text unchanged");
  } else if (expected.text.empty()) {
    bool threw = false;
    try {
      generator.GetText();
    } catch (const CText_Generator::GenerateError&) {
      threw = true;
    }
    Require(threw, "an empty text is reported by GetText");
  } else {
    Require(generator.GetText() == expected.text, "the text is the reference text");
  }
}

}  // namespace
}  // namespace Tarv::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tarv;
  using namespace Tarv::Fuzzing;
  static CMemory_File templateFile;
  static CMemory_File grammarFile;
  const std::string_view bytes = Bytes(data, size);
  const std::size_t split = bytes.find(kSeparator);
  if (split == std::string_view::npos) {
    return 0;
  }
  templateFile.Set(bytes.substr(0, split));
  grammarFile.Set(bytes.substr(split + 1));
  CTemplate_Manager templates;
  CGrammar_Manager grammars;
  if (LoadBoth(templates, grammars, templateFile.Name(), grammarFile.Name())) {
    CheckGeneration(templates.GetTemplate(), grammars.GetGrammar());
  }
  return 0;
}
