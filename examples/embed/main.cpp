// Generates one text from a template file and a grammar file with the Tarv library and
// prints it. The generator keeps the seed it is made with, so the text is the same on every
// run: the one that `tarv /p` writes for the same files.
//
//   tarv_embed <template_file> <grammar_file> [<log_file>]
//
// The grammar is the one named here, not the template's <grammar_file>. The findings of the
// checks go to the log file when one is named and are dropped otherwise.
#include <iostream>
#include <string>

#include "app/COutput_Channel.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar_Manager.h"
#include "template/CTemplate_Manager.h"

namespace {

// Throws the failing stage's exception; the log holds the details.
std::string GenerateText(const std::string& templateFile, const std::string& grammarFile,
                         Tarv::COutput_Channel& log) {
  Tarv::CTemplate_Manager templates;
  templates.ReadTemplate(templateFile);
  templates.ValidateTemplate(log);
  templates.LoadTemplate(log);
  Tarv::CGrammar_Manager grammars;
  grammars.ReadGrammar(grammarFile);
  grammars.ValidateGrammar(log);
  grammars.LoadGrammar(log);
  Tarv::CText_Generator generator;
  generator.Generate(templates.GetTemplate(), grammars.GetGrammar());
  return std::string(generator.GetText());
}

int Fail(const char* what) {
  std::cerr << "tarv_embed: " << what << "\n";
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3 || argc > 4) {
    return Fail("usage: tarv_embed <template_file> <grammar_file> [<log_file>]");
  }
  Tarv::COutput_Channel log;
  if (argc == 4) {
    log.Open(argv[3]);
    if (!log.IsOpen()) {
      return Fail("cannot create the log file");
    }
  } else {
    // An unopened channel writes to standard output, where the findings would mix with the
    // text.
    log.SetSilent(true);
  }
  try {
    std::cout << GenerateText(argv[1], argv[2], log);
  } catch (const Tarv::CTemplate_Manager::InvalidTemplate&) {
    return Fail("the template failed its checks");
  } catch (const Tarv::CTemplate_Manager::NoTemplateLoaded&) {
    return Fail("the template could not be loaded");
  } catch (const Tarv::CGrammar_Manager::InvalidGrammar&) {
    return Fail("the grammar failed its checks");
  } catch (const Tarv::CGrammar_Manager::NoGrammarLoaded&) {
    return Fail("the grammar could not be loaded");
  } catch (const Tarv::CText_Generator::GenerateError&) {
    return Fail("no text could be generated from this template and grammar");
  }
  return 0;
}
