// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/COutput_Channel.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar_Manager.h"
#include "template/CTemplate_Manager.h"

namespace Tarv {

// The program object: its constructor performs the whole run. It reads the command line,
// then shows the help screen, or runs the template through the grammar between a banner
// and a closing block. Every message goes to the console channel, the generated text to
// the output channel (/o) and the managers' findings to the log channel (/l).
class CApplication {
 public:
  // What the command line asked for.
  struct CSettings {
    std::string templateFileName;
    std::string outputFileName;
    std::string logFileName;
    bool pseudoRandom = false;  // /p
    bool silent = false;        // /s
    bool help = false;          // /h
    bool outputFile = false;    // a value was taken for /o
    bool logFile = false;       // a value was taken for /l
  };

  CApplication(int argc, const char* const* argv);

  // Reads argv[1] onwards into `settings`. Two-character arguments starting with "/" are
  // switches, in either case; every other argument is a value for the first of /t, /o, /l
  // still waiting for one. False when a value finds none waiting.
  static bool ParseCommandLine(int argc, const char* const* argv, CSettings& settings);

 private:
  void Dispatch(int argc, const char* const* argv);
  void ShowBanner();
  void ShowHelp();
  void ShowClosing();
  // Reads the template, then the grammar that it names, before any output is opened.
  void ReadInputs();
  // True when `file` is one of the inputs, or a file just made under an input's name.
  bool IsInput(const CFile_Writer& file) const;
  void OpenChannels();
  void OpenChannel(COutput_Channel& channel, const std::string& fileName, COutput_Channel* earlier);
  void Run();
  // Generates the text; streams it into the output file as it is made, where that can be
  // undone should the text fail (COutput_Stream::Fits).
  void GenerateText(const CGrammar& grammar);
  void WriteText();
  void WriteTextLines(std::string_view verdict);
  void FinishLog();

  CSettings settings;
  std::string inputGrammarName;  // as the template's bytes name it; "" when they name none
  std::unique_ptr<CText_Generator> generator;
  std::unique_ptr<CGrammar_Manager> grammarManager;
  std::unique_ptr<CTemplate_Manager> templateManager;
  std::unique_ptr<COutput_Channel> output;
  std::unique_ptr<COutput_Channel> console;
  std::unique_ptr<COutput_Channel> log;
  bool streamed = false;  // the text went to the output file as it was made
};

}  // namespace Tarv
