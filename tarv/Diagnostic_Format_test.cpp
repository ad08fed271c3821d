// SPDX-License-Identifier: MIT
#include "tarv/diagnostic_format.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

Diagnostic At(std::uint32_t line, std::uint32_t column, std::uint32_t endLine,
              std::uint32_t endColumn) {
  Diagnostic diagnostic;
  diagnostic.file = "w.grammar";
  diagnostic.begin = {line, column};
  diagnostic.end = {endLine, endColumn};
  diagnostic.check = "unknown-token";
  diagnostic.message = "<nonu> is not in the token list";
  return diagnostic;
}

TEST(DiagnosticFormatTest, WritesThePlaceTheSourceLineAndACaretUnderTheRange) {
  const std::string source = "<expansionlist>\r\n\t<item>a <nonu></item>\r\n";
  EXPECT_EQ(FormatDiagnostic(At(2, 10, 2, 15), source, false),
            "w.grammar:2:10: error: <nonu> is not in the token list [unknown-token]\n"
            "\t<item>a <nonu></item>\n"
            "\t        ^~~~~~\n");
}

TEST(DiagnosticFormatTest, CaretCasesTable) {
  struct Case {
    Diagnostic diagnostic;
    std::string caretLines;  // what follows the first line
  };
  const std::string source = "abc\ndefgh\n";
  const Case cases[] = {
      {At(1, 2, 1, 2), "abc\n ^\n"},       // one byte
      {At(2, 2, 3, 1), "defgh\n ^~~~\n"},  // a range running on: to the end of the line
      {At(1, 3, 1, 40), "abc\n  ^\n"},     // a range past the line end stops at it
      {At(1, 4, 1, 4), "abc\n   ^\n"},     // the line end itself
      {At(9, 1, 9, 1), ""},                // no such line
      {At(0, 0, 0, 0), ""},                // the whole file
  };
  for (const Case& c : cases) {
    const std::string text = FormatDiagnostic(c.diagnostic, source, false);
    const std::string rest = text.substr(text.find('\n') + 1);
    EXPECT_EQ(rest, c.caretLines) << text;
  }
}

TEST(DiagnosticFormatTest, FileFindingsHaveNoPositionAndWarningsSayWarning) {
  Diagnostic diagnostic = At(0, 0, 0, 0);
  diagnostic.severity = Severity::kWarning;
  EXPECT_EQ(FormatDiagnostic(diagnostic, "", false),
            "w.grammar: warning: <nonu> is not in the token list [unknown-token]\n");
}

TEST(DiagnosticFormatTest, ColourMarksPlaceSeverityAndCaretOnly) {
  const std::string text = FormatDiagnostic(At(1, 1, 1, 1), "x\n", true);
  EXPECT_EQ(text,
            "\033[1mw.grammar:1:1:\033[0m \033[1;31merror:\033[0m "
            "\033[1m<nonu> is not in the token list\033[0m [unknown-token]\n"
            "x\n"
            "\033[1;32m^\033[0m\n");
}

TEST(DiagnosticFormatTest, ControlBytesInTheSourceLineAreShownAsBlanks) {
  const std::string source = std::string("a\033[2Jb\n");
  const std::string text = FormatDiagnostic(At(1, 6, 1, 6), source, false);
  EXPECT_NE(text.find("\na [2Jb\n     ^\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace Tarv
