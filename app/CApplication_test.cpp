// SPDX-License-Identifier: MIT
#include "app/CApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarv {
namespace {

// Checks the command-line parser against a table of argument vectors. Each row's arguments are
// placed behind a dummy program name, parsed into a fresh settings object and compared field by
// field, with the five booleans folded into one string. Rows that expect false still list fields,
// because parsing reads on after a stray value. A separate test covers counts too small to hold an
// argument.
struct CParseCase {
  std::vector<std::string> args;  // without the program name
  bool result;
  std::string templateFile;
  std::string outputFile;
  std::string logFile;
  std::string flags;  // the set flags, in the order p s h o l
};

// The letters come out in a fixed order, so /p /h /s and /P /S /H both give "psh".
std::string FlagsOf(const CApplication::CSettings& settings) {
  std::string flags;
  if (settings.pseudoRandom) flags += 'p';
  if (settings.silent) flags += 's';
  if (settings.help) flags += 'h';
  if (settings.outputFile) flags += 'o';
  if (settings.logFile) flags += 'l';
  return flags;
}

// Brackets keep an empty argument visible in a failure message: /o followed by "" reads [/o][].
std::string Describe(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "[" + arg + "]";
  return text;
}

TEST(ApplicationTest, ParseCommandLineYieldsTheFieldsOfEachArgumentVector) {
  // Values go to /t first, then /o, then /l, whatever the order of the switches: after /l /o /t,
  // the values x, y and z become template, output and log. In /t a b /o c, b finds nothing waiting
  // and makes the result false, yet c still reaches /o.
  const std::vector<CParseCase> cases = {
      {{}, true, "", "", "", ""},
      {{"/t", "a.tpl", "/o", "out.txt", "/l", "log.txt"},
       true,
       "a.tpl",
       "out.txt",
       "log.txt",
       "ol"},
      {{"/P", "/S", "/H"}, true, "", "", "", "psh"},
      {{"/p", "/h", "/s"}, true, "", "", "", "psh"},
      {{"/t", "a", "/t", "b"}, true, "b", "", "", ""},
      {{"/o", "/t", "a", "b"}, true, "a", "b", "", "o"},
      {{"/t", "/p", "a"}, true, "a", "", "", "p"},
      {{"/l", "/o", "/t", "x", "y", "z"}, true, "x", "y", "z", "ol"},
      {{"/x", "/t", "a"}, true, "a", "", "", ""},
      {{"/t"}, true, "", "", "", ""},
      {{"/o"}, true, "", "", "", ""},
      {{"/o", ""}, true, "", "", "", "o"},
      {{"/t", "/tfile"}, true, "/tfile", "", "", ""},
      {{"/tfile"}, false, "", "", "", ""},
      {{"stray", "/h"}, false, "", "", "", "h"},
      {{"/h", "-t", "a"}, false, "", "", "", "h"},
      {{"ab", "/t", "a"}, false, "a", "", "", ""},
      {{"/t", "a", "b", "/o", "c"}, false, "a", "c", "", "o"},
      {{""}, false, "", "", "", ""},
      {{"/"}, false, "", "", "", ""},
      {{"//"}, true, "", "", "", ""},
  };
  for (const CParseCase& c : cases) {
    std::vector<const char*> argv{"tarv"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    CApplication::CSettings settings;
    const bool result =
        CApplication::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), settings);
    const std::string input = Describe(c.args);
    EXPECT_EQ(result, c.result) << input;
    EXPECT_EQ(settings.templateFileName, c.templateFile) << input;
    EXPECT_EQ(settings.outputFileName, c.outputFile) << input;
    EXPECT_EQ(settings.logFileName, c.logFile) << input;
    EXPECT_EQ(FlagsOf(settings), c.flags) << input;
  }
}

TEST(ApplicationTest, ProgramNameIsNeverRead) {
  const char* argv[] = {"/t"};
  CApplication::CSettings settings;
  EXPECT_TRUE(CApplication::ParseCommandLine(1, argv, settings));
  // With a count of 0 the parser must stop before it touches the null entry.
  const char* none[] = {nullptr};
  EXPECT_TRUE(CApplication::ParseCommandLine(0, none, settings));
  EXPECT_EQ(FlagsOf(settings), "");
}

}  // namespace
}  // namespace Tarv
