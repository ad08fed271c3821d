// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarv/tarv.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>w.grammar</grammar_file>"
    "</head><body>The <noun> sleeps.</body></template>\n";
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>"
    "<tokenlist><item><noun></item></tokenlist><expansionlist>"
    "<noun><item>cat</item><item>dog</item></noun></expansionlist></body></grammar>\n";

TEST(CheckTest, AGoodPairHasNoFindingsAndCompiles) {
  const Source tpl = Source::FromString("w.tpl", kTemplate);
  const Source grammar = Source::FromString("w.grammar", kGrammar);
  EXPECT_TRUE(Check(tpl, grammar).empty());
  EXPECT_TRUE(CheckGrammar(grammar).empty());
  EXPECT_EQ(GrammarFileName(tpl), "w.grammar");
  EXPECT_NO_THROW(Compile(tpl, grammar));
}

TEST(CheckTest, CompileThrowsErrorCarryingTheFindings) {
  const Source tpl = Source::FromString("bad.tpl", "<template>no outline</template>");
  const Source grammar = Source::FromString("w.grammar", kGrammar);
  try {
    Compile(tpl, grammar);
    // FAIL records the failure and returns from the test; the handler below runs only when Compile
    // throws.
    FAIL() << "the template has no head";
  } catch (const Error& error) {
    // This has to be an ASSERT, because front() below is undefined on an empty list.
    ASSERT_FALSE(error.Diagnostics().empty());
    for (const Diagnostic& diagnostic : error.Diagnostics()) {
      EXPECT_EQ(diagnostic.file, "bad.tpl");
      EXPECT_FALSE(diagnostic.check.empty());
    }
    EXPECT_EQ(error.Diagnostics().front().severity, Severity::kError);
    // Check returns its findings where Compile throws them, and both must put the same one first.
    EXPECT_EQ(Check(tpl, grammar).front().check, error.Diagnostics().front().check);
  }
  // The grammar's name stands in the head, which this template lacks, so there is nothing to
  // return.
  EXPECT_THROW(GrammarFileName(tpl), Error);
}

TEST(CheckTest, AFileThatCannotBeOpenedIsAnError) {
  const CTest_Files files;
  for (const std::string& name : files.UnopenableNames(kTemplate)) {
    try {
      Source::FromFile(name);
      // ADD_FAILURE lets the loop go on to the remaining names, where FAIL would leave the test at
      // the first one.
      ADD_FAILURE() << "opened " << name;
    } catch (const Error& error) {
      ASSERT_EQ(error.Diagnostics().size(), 1U) << name;
      EXPECT_EQ(error.Diagnostics().front().check, "cannot-open") << name;
    }
  }
  const Source read = Source::FromFile(files.Write("w.tpl", kTemplate));
  EXPECT_EQ(read.Bytes(), kTemplate);
}

TEST(CheckTest, CompileErrorsSayWhereAndWhy) {
  const Source tpl = Source::FromString("w.tpl", kTemplate);
  std::string bytes = kGrammar;
  // Both tags are 7 bytes long, so nothing after the replaced tag moves. The section opened by
  // <noun> then has no closing tag of its own.
  bytes.replace(bytes.find("</noun>"), 7, "</nuon>");
  const Source grammar = Source::FromString("w.grammar", bytes);
  try {
    Compile(tpl, grammar);
    FAIL() << "the section <noun> is never closed";
  } catch (const Error& error) {
    ASSERT_EQ(error.Diagnostics().size(), 1U);
    const Diagnostic& found = error.Diagnostics().front();
    EXPECT_EQ(found.file, "w.grammar");
    EXPECT_EQ(found.check, "mistyped-tag");
    EXPECT_EQ(found.subject, "</nuon>");
    const std::size_t at = bytes.find("</nuon>");
    // Offsets count from 0 and columns from 1, so the tag's "<" is at column at + 1. Its last byte
    // is at column at + 7, which shows that the end is inclusive.
    EXPECT_EQ(found.begin, (Position{1, static_cast<std::uint32_t>(at + 1)}));
    EXPECT_EQ(found.end, (Position{1, static_cast<std::uint32_t>(at + 7)}));
    EXPECT_NE(std::string(error.what()).find("w.grammar:1:"), std::string::npos) << error.what();
  }
}

TEST(CheckTest, GenerationFindingsComeFromCheckNotCompile) {
  // A pair that loads but cannot generate compiles; Check names the token.
  std::string bytes = kTemplate;
  // Only the template changes, so the grammar still loads but has no token <nuon>.
  bytes.replace(bytes.find("<noun>"), 6, "<nuon>");
  const Source tpl = Source::FromString("w.tpl", bytes);
  const Source grammar = Source::FromString("w.grammar", kGrammar);
  EXPECT_NO_THROW(Compile(tpl, grammar));
  const std::vector<Diagnostic> found = Check(tpl, grammar);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.front().check, "unknown-token");
  EXPECT_EQ(found.front().severity, Severity::kError);
  EXPECT_EQ(found.front().file, "w.tpl");
}

TEST(CheckTest, AGrammarAloneIsCheckedForEveryToken) {
  std::string bytes = kGrammar;
  // One of the two items now brings back two <noun>. If both are equally likely, an expansion
  // yields one more on average (half of 2), so the average total has no bound, though "cat" can
  // still end any branch.
  bytes.replace(bytes.find("<item>dog</item>"), 16, "<item><noun> <noun></item>");
  const std::vector<Diagnostic> found = CheckGrammar(Source::FromString("w.grammar", bytes));
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.front().check, "growing-recursion");
  EXPECT_EQ(found.front().severity, Severity::kWarning);
  EXPECT_EQ(found.front().subject, "<noun>");
}

TEST(CheckTest, ATextThatOnAverageNearsTheLimitsIsAWarning) {
  // No recursion, but every level quadruples: 1 + 4 + 16 + 64 expansions for <a>.
  const std::string grammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>"
      "<item><a></item><item><b></item><item><c></item><item><d></item></tokenlist>"
      "<expansionlist><a><item><b><b><b><b></item></a><b><item><c><c><c><c></item></b>"
      "<c><item><d><d><d><d></item></c><d><item>x</item></d></expansionlist></body></grammar>";
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file></head>"
      "<body>Then <a>.</body></template>";
  Limits small;
  // The 85 expansions of <a> stay below this 1000, so the warning must come before the average
  // reaches the limit itself.
  small.maxTokenExpansions = 1000;
  const std::vector<Diagnostic> found =
      Check(Source::FromString("t.tpl", tpl), Source::FromString("g", grammar), small);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.front().check, "large-expansion");
  EXPECT_EQ(found.front().severity, Severity::kWarning);
  EXPECT_EQ(found.front().subject, "<a>");
  // The place is that of the token's use in the template, not of its section in the grammar.
  EXPECT_EQ(found.front().begin, (Position{1, static_cast<std::uint32_t>(tpl.find("<a>") + 1)}));
  // tarv's own limits are far away.
  EXPECT_TRUE(Check(Source::FromString("t.tpl", tpl), Source::FromString("g", grammar)).empty());
}

TEST(CheckTest, FindingsComeFileByFileInTheOrderOfTheirPlaces) {
  const Source tpl = Source::FromString(
      "o.tpl",
      "<template><head>\nnote\n<tarv_version>1</tarv_version><grammar_file>o.grammar"
      "</grammar_file></head><body>The <noun> sleeps.</body></template>\n");
  const Source grammar =
      Source::FromString("o.grammar",
                         "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
                         "<tokenlist>\n"
                         "<item><noun></item>\n"
                         "<item><noun></item>\n"
                         "</tokenlist><expansionlist>\n"
                         "<noun><item>cat <nope></item>\n"
                         "<item>dog</item>\n"
                         "stray words\n"
                         "</noun></expansionlist></body></grammar>\n");
  std::vector<std::pair<std::string, std::uint32_t>> order;
  for (const Diagnostic& d : Check(tpl, grammar)) order.emplace_back(d.check, d.begin.line);
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"ignored-text", 2}, {"duplicate-token", 4}, {"unknown-token", 6}, {"ignored-text", 8}};
  EXPECT_EQ(order, expected);
}

TEST(CheckTest, OneReadingGivesTheFindingsTheGrammarAndTheProgram) {
  const Source tpl = Source::FromString("w.tpl", kTemplate);
  std::vector<std::string> asked;
  // Every request is recorded, so the comparison below proves two things: the reader was called
  // exactly once, and with the name that the template's head gives.
  const auto read = [&](const std::string& name) {
    asked.push_back(name);
    return Source::FromString(name, kGrammar);
  };
  const Checked checked = CheckAndCompile(tpl, read);
  EXPECT_EQ(asked, std::vector<std::string>{"w.grammar"});
  EXPECT_TRUE(checked.diagnostics.empty());
  // The optional must hold a value before it is dereferenced, hence ASSERT here and for the
  // program.
  ASSERT_TRUE(checked.grammar.has_value());
  EXPECT_EQ(checked.grammar->Bytes(), kGrammar);
  ASSERT_TRUE(checked.program.has_value());
  // Both generators get the same arguments, so equal texts show that the program from the single
  // reading works like one that Compile makes from the same bytes.
  EXPECT_EQ(Generator(*checked.program, 1).TextAt(0),
            Generator(Compile(tpl, *checked.grammar), 1).TextAt(0));

  // A grammar that cannot be read is a finding at the template's <grammar_file>, not a throw.
  const Checked unread = CheckAndCompile(tpl, [](const std::string& name) -> Source {
    // The directory does not exist, so FromFile throws from inside the callback, and
    // CheckAndCompile has to catch that and turn it into a finding.
    return Source::FromFile("/nonexistent/" + name);
  });
  ASSERT_EQ(unread.diagnostics.size(), 1U);
  EXPECT_EQ(unread.diagnostics[0].check, "grammar-not-found");
  EXPECT_FALSE(unread.program.has_value());
  EXPECT_FALSE(unread.grammar.has_value());
}

}  // namespace
}  // namespace Tarv
