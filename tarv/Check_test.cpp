/*
 * Tests the public checking and compiling calls on a small template and grammar held in memory,
 * and the opening of files on disk. The two constants belong together: the template names
 * w.grammar and uses <noun>, which the grammar both lists and expands, so a change to one may need
 * a change to the other.
 */
#include <gtest/gtest.h>

#include <string>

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
    // Without this, a Compile that threw nothing would skip the catch block and its expectations
    // would go unchecked.
    FAIL() << "the template has no head";
  } catch (const Error& error) {
    // Fatal, because front() below is undefined on an empty vector.
    ASSERT_FALSE(error.Diagnostics().empty());
    for (const Diagnostic& diagnostic : error.Diagnostics()) {
      EXPECT_EQ(diagnostic.file, "bad.tpl");
      EXPECT_FALSE(diagnostic.check.empty());
    }
    EXPECT_EQ(error.Diagnostics().front().severity, Severity::kError);
    // Check returns what Compile throws, so both must lead with the same finding.
    EXPECT_EQ(Check(tpl, grammar).front().check, error.Diagnostics().front().check);
  }
  EXPECT_THROW(GrammarFileName(tpl), Error);
}

TEST(CheckTest, AFileThatCannotBeOpenedIsAnError) {
  const CTest_Files files;
  for (const std::string& name : files.UnopenableNames(kTemplate)) {
    try {
      Source::FromFile(name);
      // Not fatal, so the remaining names are still tried.
      ADD_FAILURE() << "opened " << name;
    } catch (const Error& error) {
      ASSERT_EQ(error.Diagnostics().size(), 1U) << name;
      EXPECT_EQ(error.Diagnostics().front().check, "cannot-open") << name;
    }
  }
  // The counterpart: a file that does open gives back the bytes written, unchanged.
  const Source read = Source::FromFile(files.Write("w.tpl", kTemplate));
  EXPECT_EQ(read.Bytes(), kTemplate);
}

}  // namespace
}  // namespace Tarv
