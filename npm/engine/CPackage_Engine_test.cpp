// SPDX-License-Identifier: MIT
#include "npm/engine/CPackage_Engine.h"

#include <gtest/gtest.h>

#include <string>

#include "tarv/tarv.h"

namespace Tarv {
namespace {

// Drives the engine as its callers do: a request compiles to a number, that number makes a
// generator, and the outcome of each call is read from Answer() before the next call replaces it.
// The requests start from one small pair that loads without findings, and tests then alter a name,
// a limit, the bytes or the reason a file is unread. Results are held against the library called
// directly, or against literal JSON.
const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>w.grammar</grammar_file>"
    "</head><body>The <noun> sleeps.</body></template>\n";
// The nouns are three bytes long, so a text has 15 bytes ("The cat sleeps.") whichever is drawn,
// and the offsets expected below don't depend on the draw.
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>"
    "<tokenlist><item><noun></item></tokenlist><expansionlist>"
    "<noun><item>cat</item><item>dog</item><item>owl</item></noun></expansionlist>"
    "</body></grammar>\n";

// Leaves `unread` empty, which marks the bytes as the files' own, and leaves grammarNamed false,
// so the grammar goes by the template's w.grammar and not by the empty name given here.
CPackage_Engine::CRequest Request(std::string templateBytes, std::string grammarBytes) {
  CPackage_Engine::CRequest request;
  request.templateFile = {"page.tpl", std::move(templateBytes), ""};
  request.grammarFile = {"", std::move(grammarBytes), ""};
  return request;
}

TEST(PackageEngineTest, TextsAreTheGeneratorsUntilTheProgramAndGeneratorAreFreed) {
  CPackage_Engine engine;
  const std::uint32_t program = engine.Compile(Request(kTemplate, kGrammar));
  ASSERT_NE(program, 0u);
  EXPECT_EQ(engine.Answer(), "{\"grammarName\":\"w.grammar\",\"diagnostics\":[]}");
  const std::uint32_t generator = engine.NewGenerator(program, 1234567, Limits{});
  ASSERT_NE(generator, 0u);
  // The generator must outlive its program's number: the texts below are asked for after this
  // call, while the number itself makes no new generator.
  engine.FreeProgram(program);
  EXPECT_EQ(engine.NewGenerator(program, 1, Limits{}), 0u);
  // Built from the same bytes, names and seed without the engine, as the yardstick for its texts.
  const Generator expected(
      Compile(Source::FromString("page.tpl", kTemplate), Source::FromString("w.grammar", kGrammar)),
      1234567);
  // The jump to 2147483647, the largest signed 32-bit value, needs a text to be reachable without
  // making those before it.
  for (const std::uint32_t index : {0u, 7u, 2147483647u}) {
    ASSERT_TRUE(engine.Text(generator, index)) << index;
    EXPECT_EQ(engine.Answer(), expected.TextAt(index)) << index;
  }
  engine.FreeGenerator(generator);
  EXPECT_FALSE(engine.Text(generator, 0));
}

// Each failure is findings in JSON, with quotes, backslashes and control bytes escaped.
TEST(PackageEngineTest, PairsThatDoNotLoadAnswerWithTheirFindings) {
  struct CCase {
    const char* name;
    CPackage_Engine::CRequest request;
    const char* expected;  // part of the answer
  };
  // The bytes are still those of a pair that loads, so `unread` alone has to make it fail.
  CPackage_Engine::CRequest unreadableTemplate = Request(kTemplate, kGrammar);
  unreadableTemplate.templateFile.unread = "No such file or directory";
  unreadableTemplate.folder = "/srv/texts";
  CPackage_Engine::CRequest unreadableGrammar = Request(kTemplate, kGrammar);
  unreadableGrammar.grammarFile.unread = "Is a directory";
  CPackage_Engine::CRequest namedGrammar = Request(kTemplate, "<grammar>\"\\\t</grammar>");
  namedGrammar.grammarFile.name = "my \"own\".grammar";
  // Without this the answer would carry the template's w.grammar instead of the name set above.
  namedGrammar.grammarNamed = true;
  const CCase cases[] = {
      {"no outline", Request("plain text", kGrammar), "\"check\":\"missing-tag\""},
      {"unreadable template", unreadableTemplate,
       "\"message\":\"cannot open \\\"page.tpl\\\" (relative to the current folder, /srv/texts): "
       "No "
       "such file or directory\""},
      {"unreadable grammar", unreadableGrammar, "\"check\":\"grammar-not-found\""},
      {"named grammar", namedGrammar, "{\"grammarName\":\"my \\\"own\\\".grammar\""},
  };
  for (const CCase& c : cases) {
    // A new engine for each case, so that no answer is left over from the case before.
    CPackage_Engine engine;
    EXPECT_EQ(engine.Compile(c.request), 0u) << c.name;
    EXPECT_NE(engine.Answer().find(c.expected), std::string_view::npos)
        << c.name << ": " << engine.Answer();
  }
}

TEST(PackageEngineTest, ATextPastItsLimitsAnswersWithItsFinding) {
  CPackage_Engine engine;
  const std::uint32_t program = engine.Compile(Request(kTemplate, kGrammar));
  Limits limits;
  // "The " already fills these 4 bytes, so any noun goes past the limit.
  limits.maxTextBytes = 4;
  const std::uint32_t generator = engine.NewGenerator(program, 0, limits);
  EXPECT_FALSE(engine.Text(generator, 0));
  EXPECT_NE(engine.Answer().find("\"check\":\"generation-failed\""), std::string_view::npos);
}

// A trace's answer is the text's bytes, then its records; Trace returns where they part.
TEST(PackageEngineTest, TracesAndUsageCountsAnswerWithTheTextAndTheirRecords) {
  CPackage_Engine engine;
  const std::uint32_t program = engine.Compile(Request(kTemplate, kGrammar));
  const std::uint32_t generator = engine.NewGenerator(program, 0, Limits{});
  const double size = engine.Trace(generator, 2);
  ASSERT_GE(size, 0);
  ASSERT_TRUE(engine.Text(generator, 2));
  // Copied, because Answer() is only a view and the next Trace replaces what it shows.
  const std::string text(engine.Answer());
  ASSERT_EQ(engine.Trace(generator, 2), size);
  const std::string_view answer = engine.Answer();
  EXPECT_EQ(answer.substr(0, text.size()), text);
  // "The " takes bytes 0 to 3, so the noun begins at 4 and ends at 7, one past its last byte.
  EXPECT_TRUE(
      answer.substr(text.size())
          .starts_with("{\"records\":[{\"begin\":4,\"end\":7,\"token\":\"<noun>\",\"item\":"))
      << answer;
  // Columns count from 1: 101 bytes stand before the noun token in the template's line, which puts
  // it in column 102.
  EXPECT_TRUE(
      answer.ends_with(",\"depth\":0,\"template_line\":1,\"template_column\":102}],"
                       "\"complete\":true}"))
      << answer;

  // Texts 5 to 34 with one noun token each, hence 30 expansions.
  ASSERT_TRUE(engine.Usage(generator, 5, 30));
  EXPECT_TRUE(engine.Answer().starts_with("{\"items\":[{\"token\":\"<noun>\",\"item\":0,"))
      << engine.Answer();
  EXPECT_TRUE(engine.Answer().ends_with(
      "],\"expansions\":30,\"texts\":30,\"failed\":0,\"firstFailure\":[]}"))
      << engine.Answer();
  engine.FreeGenerator(generator);
  // Failure is -1 because 0 would be the size of an empty text.
  EXPECT_EQ(engine.Trace(generator, 0), -1);
  EXPECT_FALSE(engine.Usage(generator, 0, 1));
}

TEST(PackageEngineTest, FindingsCarryTheirFixesWithEditsEndingPastTheirLastByte) {
  CPackage_Engine engine;
  std::string tpl = kTemplate;
  tpl.replace(tpl.find("<noun>"), 6, "<NAMED<n><noun>>");
  engine.Compile(Request(tpl, kGrammar));
  // NAMED starts at byte 102 counted from 0, so `at` is column 103; its five letters fill columns
  // 103 to 107 and the edit ends at 108.
  const std::size_t at = tpl.find("NAMED") + 1;
  const std::string edit =
      "\"fixes\":[{\"title\":\"Write named\",\"edits\":[{\"file\":"
      "\"page.tpl\",\"line\":1,\"column\":" +
      std::to_string(at) + ",\"endLine\":1,\"endColumn\":" + std::to_string(at + 5) +
      ",\"newText\":\"named\"}]}]";
  EXPECT_NE(engine.Answer().find(edit), std::string_view::npos) << engine.Answer();
}

}  // namespace
}  // namespace Tarv
