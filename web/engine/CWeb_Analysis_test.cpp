// SPDX-License-Identifier: MIT
#include "web/engine/CWeb_Analysis.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

// Line 1 heads the file; line 2 holds the body.
const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>w.grammar</grammar_file>"
    "</head>\n<body><named<hero><noun>> met <hero> and a <noun></body></template>\n";

const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
    "<tokenlist><item><noun></item><item><nod></item></tokenlist><expansionlist>\n"
    "<noun><item>cat</item><item><nod></item></noun>\n"
    "<nod><item>yes</item></nod></expansionlist></body></grammar>\n";

CWeb_Analysis::CRequest At(bool inGrammar, std::uint32_t line, std::uint32_t column) {
  CWeb_Analysis::CRequest request;
  request.inGrammar = inGrammar;
  request.templateBytes = kTemplate;
  request.grammarBytes = kGrammar;
  request.line = line;
  request.column = column;
  return request;
}

TEST(WebAnalysisTest, DefinitionsLeadToTheSectionOrTheBinding) {
  struct Case {
    bool inGrammar;
    std::uint32_t line, column;
    std::string answer;
  };
  const std::string noun =
      "{\"target\":{\"editor\":\"grammar\",\"line\":3,\"column\":1,"
      "\"endLine\":3,\"endColumn\":7}}\n";
  const Case cases[] = {
      // The target of a compound token, and a simple token of the body.
      {false, 2, 22, noun},
      // An alias: the compound token that binds it.
      {false, 2, 33,
       "{\"target\":{\"editor\":\"template\",\"line\":2,\"column\":13,"
       "\"endLine\":2,\"endColumn\":19}}\n"},
      // A use inside an item, and a listing.
      {true, 3, 30,
       "{\"target\":{\"editor\":\"grammar\",\"line\":4,\"column\":1,"
       "\"endLine\":4,\"endColumn\":6}}\n"},
      {true, 2, 20, noun},
      // Plain text.
      {false, 2, 28, "{\"target\":null}\n"},
  };
  for (const Case& c : cases) {
    // A new object for each case keeps an outline read for one from serving the next.
    EXPECT_EQ(CWeb_Analysis().Definition(At(c.inGrammar, c.line, c.column)), c.answer)
        << c.line << ":" << c.column;
  }
}

TEST(WebAnalysisTest, CompletesTheNamesThatBeginWithWhatIsTyped) {
  // After "<no" of "<noun>" in the body.
  const std::string answer = CWeb_Analysis().Complete(At(false, 2, 47));
  // The column is 45, just after the "<" at 44: the insertion replaces the name, not its bracket.
  EXPECT_EQ(answer.substr(0, answer.find(",\"items\"")), "{\"line\":2,\"column\":45,\"cut\":false");
  // The byte at the cursor is the "u" of "<noun>", not a ">", so the insertion keeps its own ">".
  EXPECT_NE(answer.find("{\"label\":\"noun\",\"insert\":\"noun>\",\"kind\":\"token\""),
            std::string::npos);
  EXPECT_NE(answer.find("\"label\":\"nod\""), std::string::npos);
  // "named" stands in the template too, but does not begin with "no".
  EXPECT_EQ(answer.find("\"label\":\"named\""), std::string::npos);
}

TEST(WebAnalysisTest, ANameBeingTypedInTheGrammarTakesTheNamesOfTheLastThatLoaded) {
  CWeb_Analysis analysis;
  // The answer is dropped: this call is needed so that the object holds a loaded outline to fall
  // back on.
  analysis.Complete(At(true, 1, 1));
  CWeb_Analysis::CRequest typing = At(true, 3, 19);
  typing.grammarBytes.replace(typing.grammarBytes.find("cat") + 3, 0, "<no");
  const std::string answer = analysis.Complete(typing);
  EXPECT_NE(answer.find("{\"label\":\"noun\",\"insert\":\"noun>\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace Tarv
