// SPDX-License-Identifier: MIT
// End-to-end runs of the built program: what each command line writes, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;
using Testing::RunTarv;

using Testing::kBanner;
using Testing::kClosing;
using Testing::kLine60;
using Testing::kPseudoRandomLine;

// Compared byte for byte, so spelling, blanks and the uneven indents are all part of the
// expectation. Any change to the program's help screen has to be made here too.
const std::string kHelp =
    "-= Syntax =-\n"
    " Tarv.exe [<general_switches>] [/t <template_file>] [/o <output_file>] [/l "
    "<Error_log_file>]\n"
    "--------------------------------\n"
    "-= General Switches =-\n"
    " -> Optional\n"
    "/h or /H -> Help. Produces this help screen.\n"
    "         -> The help switch will cause everything else to be ignored.\n"
    "/p or /P -> Psuedo Random Mode. Used for development or testing.\n"
    "/s or /S -> Silent mode. No Screen Display.\n"
    " The general switches can occur anywhere in the command line but\n"
    " should not occur between a /t or /o and the filename.\n"
    "--------------------------------\n"
    "-= Template File =-\n"
    " -> Optional\n"
    " The template file is indicated by the /t.\n"
    " Followed by the absolute or relative file name for the template file.\n"
    " -> e.g. Tarv.exe /t FoodLetter.tpl\n"
    "--------------------------------\n"
    "-= Output File =-\n"
    " -> Optional\n"
    " The output file is indicated by the /o switch\n"
    " Followed by the absolute or relative file name for the output file.\n"
    "-> e.g. Tarv.exe /t FoodLetter.tpl /o Output.txt\n"
    "--------------------------------\n"
    "-= Error Log File =-\n"
    "-> Optional\n"
    " The log file is indicated by the /l switch\n"
    " Followed by the absolute or relative file name for the log file.\n"
    "-> e.g. Tarv.exe /t FoodLetter.tpl /o Output.txt /l ErrorLog.txt\n"
    "--------------------------------\n";

// Ends the header when no /p is given, in the place where `kPseudoRandomLine` stands otherwise.
const std::string kTrueRandom = "*-> Operating in True Random Mode.\n";

// Leaves out the banner, which callers put in front, and takes the mode line as an argument
// because the cases here run both with and without /p.
std::string Header(const std::string& templateFile, const std::string& outputFile,
                   const std::string& mode) {
  return "*-> Template File  -> " + templateFile + " <-\n*-> Output File    -> " + outputFile +
         " <-\n" + kLine60 + mode;
}

// Two lines with different endings: the validation finding closes with \r\n, the program's own
// status line with \n.
std::string MissingTemplate(const std::string& name) {
  return "*Validate Template*->Failed to Open Template File\r\n"
         "*-> Template File Failed Validation -> " +
         name + " <-\n";
}

const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version>"
    "<grammar_file>g.grammar</grammar_file></head><body>Hi <who>!\n</body></template>";
// <who> has one item, so the text is "Hi there!\n" even in true random mode. That lets the runs
// without /p compare exact bytes.
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>"
    "<tokenlist><item><who></item></tokenlist>"
    "<expansionlist><who><item>there</item></who></expansionlist></body></grammar>";

struct CProgramCase {
  std::string name;
  std::vector<std::string> args;
  std::string console;
};

TEST(ProgramTest, EachCommandLineWritesExactlyItsTexts) {
  // What a run without a template writes: both names empty, no validation lines, then the closing.
  // An unknown switch and a /t without a value are expected to end the same way.
  const std::string noRun = kBanner + Header("", "", kTrueRandom) + kClosing;
  // Help asked for with /h ends without the closing, while help brought on by a stray value has
  // it, and appears even under /s. In "/o /t a b" the values go to the latest waiting switch
  // first, so a is the template and b the output. Of two templates the later one counts.
  const std::vector<CProgramCase> cases = {
      {"no arguments", {}, noRun},
      {"unknown switch", {"/x"}, noRun},
      {"template switch alone", {"/t"}, noRun},
      {"pseudo-random", {"/P"}, kBanner + Header("", "", kPseudoRandomLine) + kClosing},
      {"help with silent", {"/h", "/s"}, kBanner + kHelp},
      {"help with a template", {"/t", "x.tpl", "/H"}, kBanner + kHelp},
      {"stray value with help", {"stray", "/h"}, kBanner + kHelp + kClosing},
      {"stray value with silent", {"/s", "-t"}, kBanner + kHelp + kClosing},
      {"long argument as value", {"/tfile"}, kBanner + kHelp + kClosing},
      {"output then template",
       {"/o", "/t", "a", "b"},
       kBanner + Header("a", "b", kTrueRandom) + MissingTemplate("a") + kClosing},
      {"template given twice",
       {"/t", "a", "/t", "b"},
       kBanner + Header("b", "", kTrueRandom) + MissingTemplate("b") + kClosing},
      {"silent with output", {"/s", "/o", "out.txt", "/t", "a"}, ""},
  };
  // Each case gets a folder with no files written to it, so the templates a and b are missing and
  // the run stops at template validation.
  for (const CProgramCase& c : cases) {
    const CTest_Files files;
    std::string console;
    // The exit status is 0 for every case, a missing template included, so failures show in the
    // console text and not in the status.
    EXPECT_EQ(RunTarv(files.Dir(), c.args, console), 0) << c.name;
    EXPECT_EQ(console, c.console) << c.name;
  }
}

TEST(ProgramTest, SilentRunStillWritesTheOutputFile) {
  const CTest_Files files;
  files.Write("t.tpl", kTemplate);
  files.Write("g.grammar", kGrammar);
  std::string console;
  // No /p here: the text can still be compared because the grammar leaves nothing to choose.
  EXPECT_EQ(RunTarv(files.Dir(), {"/s", "/o", "out.txt", "/t", "t.tpl"}, console), 0);
  EXPECT_EQ(console, "");
  EXPECT_EQ(CTest_Files::Read(files.Path("out.txt")), "Hi there!\n");
}

// The findings of a template and grammar that pass every check.
std::string PassingTemplateFindings() {
  std::string lines;
  for (const char* tag :
       {"<template>", "</template>", "<head>", "</head>", "<tarv_version>", "</tarv_version>",
        "<grammar_file>", "</grammar_file>", "<body>", "</body>"}) {
    // The prefix is made a std::string first, since two character pointers cannot be added.
    lines += std::string("*Validate Template*->") + tag + " Tag Found\r\n";
  }
  return lines;
}

std::string PassingGrammarFindings() {
  std::string lines;
  // The order is that of the expected findings, each opening tag followed by its closing one.
  // Unlike a template, a grammar has the two lists and no <grammar_file>.
  for (const char* tag : {"<grammar>", "</grammar>", "<head>", "</head>", "<tarv_version>",
                          "</tarv_version>", "<body>", "</body>", "<tokenlist>", "</tokenlist>",
                          "<expansionlist>", "</expansionlist>"}) {
    lines += std::string("*Validate Grammar*->") + tag + " Tag Found\r\n";
  }
  return lines;
}

TEST(ProgramTest, OutputFileInAMissingFolderFallsBackToTheConsole) {
  const CTest_Files files;
  files.Write("t.tpl", kTemplate);
  files.Write("g.grammar", kGrammar);
  std::string console;
  RunTarv(files.Dir(), {"/p", "/t", "t.tpl", "/o", "no/out.txt"}, console);
  // The text appears after the rule line, although the line before still names no/out.txt as its
  // destination. The findings are on the console because no /l is given.
  EXPECT_EQ(console,
            kBanner + Header("t.tpl", "no/out.txt", kPseudoRandomLine) + PassingTemplateFindings() +
                "*-> Template File Loaded Successfully -> t.tpl <-\n" + PassingGrammarFindings() +
                "*-> Grammar File Loaded Successfully -> g.grammar <-\n"
                "*-> Text generated Successfully.\n"
                "*-> Text written to -> no/out.txt <-\n" +
                kLine60 + "Hi there!\n" + kClosing);
  // The run must not create the missing folder on its way to the fallback.
  EXPECT_FALSE(std::filesystem::exists(files.Path("no")));
}

TEST(ProgramTest, OutputAndLogNamingOneFileKeepEveryWriteInOrder) {
  const CTest_Files files;
  files.Write("t.tpl", kTemplate);
  files.Write("g.grammar", kGrammar);
  std::string console;
  // The two spellings lead to one file. Two separate opens could truncate it or write over each
  // other, so the file must hold the findings first, as validation comes before the text, and then
  // the text.
  RunTarv(files.Dir(), {"/s", "/t", "t.tpl", "/o", "both.txt", "/l", "./both.txt"}, console);
  EXPECT_EQ(CTest_Files::Read(files.Path("both.txt")),
            PassingTemplateFindings() + PassingGrammarFindings() + "Hi there!\n");
}

TEST(ProgramTest, OutputOrLogNamingTheTemplateLeavesItUntouched) {
  for (const char* channel : {"/o", "/l"}) {
    const CTest_Files files;
    files.Write("t.tpl", kTemplate);
    files.Write("g.grammar", kGrammar);
    std::string console;
    // "./t.tpl" differs from the /t value as a string, so the clash has to be seen by the file and
    // not by its name.
    RunTarv(files.Dir(), {"/p", "/t", "t.tpl", channel, "./t.tpl"}, console);
    EXPECT_EQ(CTest_Files::Read(files.Path("t.tpl")), kTemplate) << channel;
    // The clash does not stop the run: the text is still generated from the intact template.
    EXPECT_NE(console.find("*-> Text generated Successfully.\n"), std::string::npos) << channel;
  }
}

}  // namespace
}  // namespace Tarv
