// SPDX-License-Identifier: MIT
#include "template/CTemplate_Manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/COutput_Channel.h"
#include "testsupport/CLogged_Run.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CLogged_Result;
using Testing::CTest_Files;
using Testing::Dump;
using Testing::Replaced;
using Testing::RunLogged;

const char* const kHead =
    "<template>\r\n<head>\r\n<tarv_version>1</tarv_version>\r\n"
    "<grammar_file>animals.txt</grammar_file>\r\n</head>\r\n";

// A template file with the example head around `body`.
std::string Template(const std::string& body) {
  // The brackets make the right side a std::string first; without them kHead + "<body>" would add
  // two pointers, which does not compile.
  return kHead + ("<body>" + body + "</body>\r\n</template>\r\n");
}

// Holds a nested token, a token that stands both alone and inside another, and a literal with a
// line break. It splits into nine segments, five literal and four token.
const char* const kExampleBody = "The <noun> <verb>.\r\n<named<pet><noun>> and <pet> play.";
const char* const kExampleDump =
    "[lit:The ][tok:<noun>][lit: ][tok:<verb>][lit:.\r\n][tok:<named<pet><noun>>][lit: and ]"
    "[tok:<pet>][lit: play.]";

std::string Example() { return Template(kExampleBody); }

// Gives each expected finding the step's prefix and a CRLF ending, so one comparison covers the
// text, the order and the number of log lines. An empty list gives an empty log.
std::string ValidateLog(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "*Validate Template*->" + line + "\r\n";
  return out;
}

class TemplateManagerTest : public testing::Test {
 protected:
  // Reading happens inside the logged step, and only InvalidTemplate counts as the expected
  // failure. Another exception type leaves RunLogged and makes the test itself fail.
  CLogged_Result Validate(const std::string& fileName) {
    return RunLogged<CTemplate_Manager::InvalidTemplate>(files, [&](COutput_Channel& log) {
      manager.ReadTemplate(fileName);
      manager.ValidateTemplate(log);
    });
  }
  // Loads without validating first, so tests can see what loading alone does with input that
  // validation would reject. The expected failure here is NoTemplateLoaded.
  CLogged_Result Load(const std::string& fileName) {
    return RunLogged<CTemplate_Manager::NoTemplateLoaded>(files, [&](COutput_Channel& log) {
      manager.ReadTemplate(fileName);
      manager.LoadTemplate(log);
    });
  }
  // Each call overwrites the same t.txt, and the manager then reads it afresh.
  CLogged_Result ValidateBytes(const std::string& bytes) {
    return Validate(files.Write("t.txt", bytes));
  }
  CLogged_Result LoadBytes(const std::string& bytes) { return Load(files.Write("t.txt", bytes)); }

  // Declared before the manager, so the folder is made first and removed last, after the manager
  // and its input are gone.
  CTest_Files files;
  CTemplate_Manager manager;
};

TEST_F(TemplateManagerTest, ExamplePassesWithTenTagFoundLinesAndLoadsNineSegments) {
  const CLogged_Result validated = ValidateBytes(Example());
  EXPECT_FALSE(validated.failed);
  // Findings come pair by pair, opening tag before closing tag, and not in the order in which the
  // tags stand in the file.
  EXPECT_EQ(validated.log,
            ValidateLog({"<template> Tag Found", "</template> Tag Found", "<head> Tag Found",
                         "</head> Tag Found", "<tarv_version> Tag Found",
                         "</tarv_version> Tag Found", "<grammar_file> Tag Found",
                         "</grammar_file> Tag Found", "<body> Tag Found", "</body> Tag Found"}));

  // Writes and reads the file again instead of reusing the validated input, so this load does not
  // depend on the validation above.
  const CLogged_Result loaded = LoadBytes(Example());
  ASSERT_FALSE(loaded.failed);
  EXPECT_EQ(loaded.log, "");
  const CTemplate& result = manager.GetTemplate();
  EXPECT_EQ(Dump(result), kExampleDump);
  EXPECT_EQ(result.grammarFileName, "animals.txt");
  EXPECT_EQ(result.templateFileName, files.Path("t.txt"));
}

TEST_F(TemplateManagerTest, LogsEveryFindingThenFails) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  };
  // A pair gets its "out of Order" line only when both its tags are found once; a missing or
  // repeated tag is reported by itself. An element with nothing between its tags counts as out of
  // order too. The swapped body tags rely on Replaced changing one occurrence: the inner call
  // leaves two "<body>", and the outer one turns the first of them into "</body>". The uneven body
  // has two ">" against one "<".
  const std::vector<Case> cases = {
      {"no </head>",
       Replaced(Example(), "</head>", ""),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> not found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<body> Tag Found", "</body> Tag Found"}},
      // The body text then counts as empty, which is balanced.
      {"<body> after </body>",
       Replaced(Replaced(Example(), "</body>", "<body>"), "<body>", "</body>"),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<body> Tag Found", "</body> Tag Found",
        "<body> and </body> out of Order"}},
      {"a <head> token in the body",
       Template("The <head> sees."),
       {"<template> Tag Found", "</template> Tag Found", "<head> Multiple Tags Found",
        "</head> Tag Found", "<tarv_version> Tag Found", "</tarv_version> Tag Found",
        "<grammar_file> Tag Found", "</grammar_file> Tag Found", "<body> Tag Found",
        "</body> Tag Found"}},
      {"empty grammar file element",
       Replaced(Example(), "animals.txt", ""),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<grammar_file> and </grammar_file> out of Order",
        "<body> Tag Found", "</body> Tag Found"}},
      {"empty body",
       Template(""),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<body> Tag Found", "</body> Tag Found",
        "<body> and </body> out of Order"}},
      {"uneven body",
       Template("a > b <noun>"),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<body> Tag Found", "</body> Tag Found",
        "Uneven Number of delimiters (< or >) in Body Data"}},
      {"no <body>",
       Replaced(Example(), "<body>", ""),
       {"<template> Tag Found", "</template> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<grammar_file> Tag Found",
        "</grammar_file> Tag Found", "<body> not found", "</body> Tag Found",
        "Count Tags in body Failed. Possible missing body tags."}},
      {"empty file",
       "",
       {"<template> not found", "</template> not found", "<head> not found", "</head> not found",
        "<tarv_version> not found", "</tarv_version> not found", "<grammar_file> not found",
        "</grammar_file> not found", "<body> not found", "</body> not found",
        "Count Tags in body Failed. Possible missing body tags."}},
  };
  // The whole log is compared, so a check that stopped at its first finding would fail here even
  // though the template is still rejected.
  for (const Case& c : cases) {
    const CLogged_Result result = ValidateBytes(c.file);
    EXPECT_TRUE(result.failed) << c.what;
    EXPECT_EQ(result.log, ValidateLog(c.lines)) << c.what;
  }
}

// The unopenable names are built around a file that holds a valid template. If the name with the
// zero byte were cut short, that file would be opened and pass, and this test would notice.
TEST_F(TemplateManagerTest, FileThatCannotBeOpenedFailsValidationWithOneLine) {
  for (const std::string& name : files.UnopenableNames(Example())) {
    const CLogged_Result result = Validate(name);
    EXPECT_TRUE(result.failed) << name;
    EXPECT_EQ(result.log, ValidateLog({"Failed to Open Template File"})) << name;
  }
}

// Spaces and line breaks around the name are kept, and brackets inside it do not end it; the
// element runs up to its closing tag.
TEST_F(TemplateManagerTest, GrammarFileNameIsTakenByteForByte) {
  for (const std::string name : {" animals.txt", "\r\nanimals.txt\r\n", "a<b>.txt"}) {
    ASSERT_FALSE(LoadBytes(Replaced(Example(), "animals.txt", name)).failed) << name;
    EXPECT_EQ(manager.GetTemplate().grammarFileName, name);
  }
}

TEST_F(TemplateManagerTest, LoadBodyEndsATokenWhenItsBracketsBalance) {
  // Nesting depth decides where a token ends. In "<named<pet><noun>>" it goes 1, 2, 1, 2, 1, 0, so
  // the whole text is one token, while "<a><b>" is back at 0 after "<a>" and gives two. A surplus
  // ">" after a closed token starts literal text, as in "<a>>b".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {kExampleBody, kExampleDump},
      {"", ""},
      {"plain text\r\nonly", "[lit:plain text\r\nonly]"},
      {"<a><b>", "[tok:<a>][tok:<b>]"},
      {"<named<pet><noun>>", "[tok:<named<pet><noun>>]"},
      {"<<a>>", "[tok:<<a>>]"},
      {"x <a>", "[lit:x ][tok:<a>]"},
      {"\r\n<a>\r\n", "[lit:\r\n][tok:<a>][lit:\r\n]"},
      {"<a>>b", "[tok:<a>][lit:>b]"},
      {"a < b > c", "[lit:a ][tok:< b >][lit: c]"},  // prose cannot hold a "<"
      {"x <open", "[lit:x ]"},                       // a token open at the end is dropped
      {"x <a<b>", "[lit:x ]"},
      // The ">" before the "<" is counted, so the "<" closes at once, and the literal text
      // before it is still held back when that one-byte token is added.
      {"a>b<c>", "[tok:<][lit:a>bc>]"},
  };
  // None of these loads may fail, although validation rejects the empty body and the uneven ones:
  // bracket balance is not a condition for loading.
  for (const auto& [body, dump] : cases) {
    ASSERT_FALSE(LoadBytes(Template(body)).failed) << body;
    EXPECT_EQ(Dump(manager.GetTemplate()), dump) << body;
  }
}

// A load that stops partway through an opened file still leaves a template behind, filled as far
// as reading got.
TEST_F(TemplateManagerTest, LoadFailsSilentlyAndKeepsWhatItRead) {
  struct Case {
    const char* what;
    std::string file;
    std::string grammarFileName;  // the template held afterwards has no body
  };
  // The expected names show the order of reading: version, then grammar file name, then body. With
  // version 2 the name stays empty although the file has one, while a missing body tag leaves
  // "animals.txt" in place.
  const std::vector<Case> cases = {
      {"empty file", "", ""},
      {"version 2", Replaced(Example(), ">1<", ">2<"), ""},
      {"no version element", Replaced(Example(), "<tarv_version>1</tarv_version>", ""), ""},
      {"no grammar file element",
       Replaced(Example(), "<grammar_file>animals.txt</grammar_file>", ""), ""},
      {"no </grammar_file>", Replaced(Example(), "</grammar_file>", ""), ""},
      {"no <body>", Replaced(Example(), "<body>", ""), "animals.txt"},
      {"no </body>", Replaced(Example(), "</body>", ""), "animals.txt"},
  };
  for (const Case& c : cases) {
    const CLogged_Result result = LoadBytes(c.file);
    EXPECT_TRUE(result.failed) << c.what;
    EXPECT_EQ(result.log, "") << c.what;
    // Does not throw here, unlike after a file that could not be opened. The file name is set in
    // each case, even for the empty file.
    const CTemplate& held = manager.GetTemplate();
    EXPECT_EQ(held.templateFileName, files.Path("t.txt")) << c.what;
    EXPECT_EQ(held.grammarFileName, c.grammarFileName) << c.what;
    EXPECT_EQ(held.GetSegmentCount(), 0u) << c.what;
  }
}

TEST_F(TemplateManagerTest, FileThatCannotBeOpenedLeavesNoTemplate) {
  for (const std::string& name : files.UnopenableNames(Example())) {
    // Loads a good template before each bad name, so the throw below proves that the failed load
    // dropped it, and not just that none was ever held.
    ASSERT_FALSE(LoadBytes(Example()).failed);
    const CLogged_Result result = Load(name);
    EXPECT_TRUE(result.failed) << name;
    EXPECT_EQ(result.log, "") << name;
    EXPECT_THROW(manager.GetTemplate(), CTemplate_Manager::NoTemplateLoaded) << name;
  }
  // A manager that has read nothing behaves the same way.
  EXPECT_THROW(CTemplate_Manager().GetTemplate(), CTemplate_Manager::NoTemplateLoaded);
}

}  // namespace
}  // namespace Tarv
