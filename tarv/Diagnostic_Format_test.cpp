// SPDX-License-Identifier: MIT
#include "tarv/diagnostic_format.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

// Builds a finding at the given range. Columns count bytes from 1 and the end column is included,
// so 10 to 15 covers six bytes. The severity is left at its default, which the tests expect to
// print as "error".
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
  // The tab is byte 1 and "<nonu>" fills bytes 10 to 15. The caret line repeats the tab, then has
  // eight blanks for bytes 2 to 9. The "\r" must not reach the output.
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
  // In the fourth case column 4 is one past "abc": no character is there to mark, so the caret is
  // appended after three blanks. The last two cases have no source line to show, which leaves only
  // the first line.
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
    // Drops the message line, which the first test already covers.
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
  // The reset follows each painted part, so the blanks between them and the bracketed check name
  // stay plain.
  const std::string text = FormatDiagnostic(At(1, 1, 1, 1), "x\n", true);
  EXPECT_EQ(text,
            "\033[1mw.grammar:1:1:\033[0m \033[1;31merror:\033[0m "
            "\033[1m<nonu> is not in the token list\033[0m [unknown-token]\n"
            "x\n"
            "\033[1;32m^\033[0m\n");
}

TEST(DiagnosticFormatTest, BytesThatWouldActOnATerminalAreShownAsHex) {
  struct CCase {
    std::string text;
    std::string shown;
  };
  // Bytes that are not UTF-8 are escaped one at a time, so a cut sequence gives one \xHH per byte.
  // \xC2\x9B is well formed but a C1 control, hence escaped, while \xC2\xA0 lies just past that
  // range and stays. The last text needs its explicit length of 11, or it would end at the zero
  // byte.
  const CCase cases[] = {
      {"a\033]0;t\007b", "a\\x1B]0;t\\x07b"},
      {"tab\tstays, DEL \x7F goes", "tab\tstays, DEL \\x7F goes"},
      {"C1 raw \x9B, as UTF-8 \xC2\x9B", "C1 raw \\x9B, as UTF-8 \\xC2\\x9B"},
      {"\xC3\xA9t\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x98\x80",
       "\xC3\xA9t\xC3\xA9 \xC2\xA0 \xE2\x80\xA6 \xF0\x9F\x98\x80"},
      {"cut \xE2\x80", "cut \\xE2\\x80"},
      {"overlong \xC0\xAF, surrogate \xED\xA0\x80",
       "overlong \\xC0\\xAF, surrogate \\xED\\xA0\\x80"},
      {std::string("zero\0byte\r\n", 11), "zero\\x00byte\\x0D\\x0A"},
  };
  for (const CCase& c : cases) EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
}

TEST(DiagnosticFormatTest, TheNameTheMessageAndTheLineAreShownSafelyUnderAnAlignedCaret) {
  // An escaped byte takes four columns. Before the range, "a", the escape and "[2J" make 1 + 4 + 3
  // = 8 blanks; the range "<", escape, "x", ">" makes 1 + 4 + 1 + 1 = 7 marks.
  Diagnostic diagnostic = At(1, 6, 1, 9);
  diagnostic.file = "w\033[2J.grammar";
  diagnostic.message = "<\033x> is not in the token list";
  EXPECT_EQ(FormatDiagnostic(diagnostic, "a\033[2J<\033x> \xC3\xA9\n", false),
            "w\\x1B[2J.grammar:1:6: error: <\\x1Bx> is not in the token list [unknown-token]\n"
            "a\\x1B[2J<\\x1Bx> \xC3\xA9\n"
            "        ^~~~~~~\n");
}

// A line of a generated file can run to megabytes: only a window around the range is shown.
TEST(DiagnosticFormatTest, ALongLineIsCutToAWindowAroundTheRange) {
  const std::string a100(100, 'a');
  const std::string b300(300, 'b');
  struct CCase {
    const char* what;
    std::string line;
    Diagnostic diagnostic;
    std::string shown;
    std::string caret;
  };
  // Up to 80 bytes of context are kept on each side and 160 of the range. In the first case the
  // range starts at index 100, so the window starts at 20, and the ellipsis adds one column: 81
  // blanks. The long range keeps "<" and 239 "b", 160 marked and 80 as context. In the last case
  // the window would start at 101, inside the two-byte character, and moves back to 100.
  const CCase cases[] = {
      {"cut on both sides", a100 + "<x>" + a100, At(1, 101, 1, 103),
       "\xE2\x80\xA6" + std::string(80, 'a') + "<x>" + std::string(80, 'a') + "\xE2\x80\xA6",
       std::string(81, ' ') + "^~~"},
      {"near the start", "<x>" + a100, At(1, 1, 1, 3),
       "<x>" + std::string(80, 'a') + "\xE2\x80\xA6", "^~~"},
      {"a long range is cut as well", "<" + b300 + ">", At(1, 1, 1, 302),
       "<" + std::string(239, 'b') + "\xE2\x80\xA6", "^" + std::string(159, '~')},
      {"never inside a character", a100 + "\xC3\xA9" + std::string(79, 'a') + "<x>",
       At(1, 182, 1, 184), "\xE2\x80\xA6\xC3\xA9" + std::string(79, 'a') + "<x>",
       std::string(81, ' ') + "^~~"},
  };
  for (const CCase& c : cases) {
    const std::string text = FormatDiagnostic(c.diagnostic, c.line + "\n", false);
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.shown + "\n" + c.caret + "\n") << c.what;
  }
}

TEST(DiagnosticFormatTest, AReportShowsEveryErrorAndCountsTheWarningsPastTheLimit) {
  Diagnostic error = At(0, 0, 0, 0);
  Diagnostic warning = error;
  warning.severity = Severity::kWarning;
  Diagnostic note = error;
  note.severity = Severity::kNote;
  Diagnostic other = warning;
  other.file = "x.tpl";
  // w.grammar has four warnings and x.tpl two. With a limit of one per file, three and one are
  // left out. A note shares the fate of the error or warning before it, so the note after the
  // second warning disappears.
  const std::vector<Diagnostic> found{warning, note,    warning, note,    error,
                                      note,    warning, other,   warning, other};
  const auto none = [](const std::string&) { return std::string_view(); };
  const auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  const std::string cut = FormatDiagnostics(found, none, false, {1, "tarv-x", "say so"});
  EXPECT_EQ(count(cut, "w.grammar: warning"), 1U) << cut;
  EXPECT_EQ(count(cut, "w.grammar: note"), 2U) << cut;  // the first warning's and the error's
  EXPECT_EQ(count(cut, "w.grammar: error"), 1U) << cut;
  EXPECT_EQ(count(cut, "x.tpl: warning"), 1U) << cut;
  // Compares through to the end of the report, so the summaries must come last, in the order the
  // files were first named, with "warning" in the singular for one.
  EXPECT_EQ(cut.substr(cut.find("tarv-x")),
            "tarv-x: 3 more warnings in w.grammar not shown; say so\n"
            "tarv-x: 1 more warning in x.tpl not shown; say so\n");
  // A limit of 0 means no limit: all six warnings appear and no summary is written.
  const std::string all = FormatDiagnostics(found, none, false, {0, "tarv-x", "say so"});
  EXPECT_EQ(count(all, ": warning"), 6U) << all;
  EXPECT_EQ(all.find("tarv-x"), std::string::npos) << all;
}

}  // namespace
}  // namespace Tarv
