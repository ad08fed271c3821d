// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

const std::string kTemplate =
    "<template>\n"
    "<head>\n"
    "<tarv_version>1</tarv_version>\n"
    "<grammar_file>w.grammar</grammar_file>\n"
    "</head>\n"
    "<body>The <animal> <verb> at <daypart>.\n"
    "</body>\n"
    "</template>\n";
const std::string kGrammar =
    "<grammar>\n"
    "<head>\n"
    "<tarv_version>1</tarv_version>\n"
    "</head>\n"
    "<body>\n"
    "<tokenlist>\n"
    "<item><animal></item>\n"
    "<item><verb></item>\n"
    "<item><daypart></item>\n"
    "</tokenlist>\n"
    "<expansionlist>\n"
    "<animal>\n"
    "<item>cat</item>\n"
    "<item>big <animal></item>\n"
    "</animal>\n"
    "<verb>\n"
    "<item>sleeps</item>\n"
    "<item>sings</item>\n"
    "</verb>\n"
    "<daypart>\n"
    "<item>dawn</item>\n"
    "<item>dusk</item>\n"
    "</daypart>\n"
    "</expansionlist>\n"
    "</body>\n"
    "</grammar>\n";

struct CRun {
  // Stays -1 when the pipe cannot be opened or the shell does not exit normally. An exit status
  // lies between 0 and 255, so -1 cannot pass for one.
  int status = -1;
  std::string out;
};

// Runs tarv-lint (or any command) in `dir` through the shell, collecting standard output.
CRun Shell(const CTest_Files& files, const std::string& command) {
  CRun run;
  // With && the command does not run when the folder cannot be entered, and the failure of cd
  // becomes the status. A pipe in the command binds tighter than &&, so it takes only the
  // command's output, and the status is then that of the pipe's last program. The folder's name
  // must hold no single quote.
  const std::string line = "cd '" + files.Dir().string() + "' && " + command;
  std::FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  // Reading goes on to the end of the output before pclose waits for the shell. Closing earlier
  // could cut off a command that is still writing. Appending by count keeps zero bytes too.
  // Standard error is not collected unless the command itself sends it here with 2>&1.
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  // The exit code has a meaning only after a normal exit, hence the test before it is taken.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Only the program's path is quoted, so that blanks in it do no harm. The arguments reach the
// shell as they are, since the tests put redirections, pipes and wildcards in them.
std::string Lint(const std::string& args) { return std::string("'") + TARV_LINT + "' " + args; }

// Changes the first occurrence only, so from must be chosen to meet the right place first. A text
// that is not there fails the test but still returns the input unchanged: ASSERT_NE cannot be used
// in a function that returns a value, and replace at npos would throw.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Sixteen edits, each run with both kinds of line end, make 32 rounds. Each round damages one file
// of the pair and checks the position, check and severity of the finding, then that tarv itself
// fails on the same pair.
TEST(LintTest, TheSixteenNewcomerMistakesArePointedAt) {
  struct CMistake {
    const char* what;
    bool inGrammar;  // which file the change is made in
    std::string from;
    std::string to;
    // The first finding of that severity:
    const char* file;
    std::uint32_t line;
    // Counted from 1, in the changed file. Where " at " becomes " is > 3 and < 5 at ", the
    // replaced text starts at column 26, so the ">" four bytes on is at column 30.
    std::uint32_t column;
    const char* check;
    const char* severity;
  };
  const CMistake mistakes[] = {
      {"a token used but missing from the token list", true, "<item><daypart></item>\n", "",
       "w.tpl", 6, 30, "unknown-token", "error"},
      {"a mistyped closing tag", true, "</verb>", "</vreb>", "w.grammar", 19, 1, "mistyped-tag",
       "error"},
      {"a forgotten </item>", true, "<item>sleeps</item>", "<item>sleeps", "w.grammar", 17, 1,
       "unclosed-item", "error"},
      {"a listed token with no section", true, "<item><daypart></item>\n",
       "<item><daypart></item>\n<item><colour></item>\n", "w.grammar", 10, 7, "missing-section",
       "error"},
      {"a compound token in a grammar item", true, "big <animal>", "big <named<a><animal>>",
       "w.grammar", 14, 11, "compound-in-grammar", "error"},
      {"a section with no items", true, "<item>dawn</item>\n<item>dusk</item>\n", "", "w.grammar",
       20, 1, "empty-section", "error"},
      {"a capitalised keyword", false, "The <animal>", "The <Named<pet><animal>> and <pet>",
       "w.tpl", 6, 11, "unknown-keyword", "error"},
      {"a blank inside a token", false, "<animal>", "<animal >", "w.tpl", 6, 11, "unknown-token",
       "error"},
      {"prose holding > before <", false, " at ", " is > 3 and < 5 at ", "w.tpl", 6, 30,
       "stray-bracket", "error"},
      {"a lone < in prose", false, " at ", " is < 3 at ", "w.tpl", 6, 30, "unbalanced-brackets",
       "error"},
      {"version 1.0", false, ">1<", ">1.0<", "w.tpl", 3, 15, "version", "error"},
      {"a mistyped grammar name", false, "w.grammar<", "w.gramar<", "w.tpl", 4, 15,
       "grammar-not-found", "error"},
      {"a grammar name on its own line", false, "w.grammar<", "\nw.grammar\n<", "w.tpl", 4, 15,
       "grammar-not-found", "error"},
      {"<body> used as a token", false, "The <animal>", "The <body>", "w.tpl", 6, 11,
       "duplicate-tag", "error"},
      {"an alias used before its binding", false, "The <animal>",
       "The <pet> and <named<pet><animal>>", "w.tpl", 6, 11, "alias-before-binding", "error"},
      {"a token that never finishes", true, "<item>sleeps</item>\n<item>sings</item>",
       "<item><verb> loudly</item>", "w.grammar", 16, 1, "never-finishes", "error"},
  };
  // Lines and columns are the same whether lines end in "\n" or "\r\n".
  for (const bool crlf : {false, true}) {
    const auto ends = [crlf](std::string text) {
      // The search resumes two bytes on, past the inserted pair. In "a\nb" the line end at 1
      // becomes "\r\n" with its "\n" now at 2, and the next search starts at 3. Resuming at 2
      // would find the same "\n" again and never end. Without crlf the condition fails at once and
      // the text is returned as it came.
      for (std::size_t at = text.find('\n'); crlf && at != std::string::npos;
           at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
      }
      return text;
    };
    for (const CMistake& mistake : mistakes) {
      SCOPED_TRACE(std::string(mistake.what) + (crlf ? ", CRLF" : ""));
      const CTest_Files files;
      const std::string tpl = ends(kTemplate);
      const std::string grammar = ends(kGrammar);
      // The edit needs the same line ends as the file, or a from that spans lines, such as a whole
      // token-list item with its line end, would not be found in the CRLF round.
      const std::string from = ends(mistake.from);
      const std::string to = ends(mistake.to);
      files.Write("w.tpl", mistake.inGrammar ? tpl : Replaced(tpl, from, to));
      files.Write("w.grammar", mistake.inGrammar ? Replaced(grammar, from, to) : grammar);
      const CRun lint = Shell(files, Lint("--format=json w.tpl"));
      EXPECT_EQ(lint.status, 1);
      const nlohmann::json found = nlohmann::json::parse(lint.out);
      // An assertion and not an expectation, because front() on an empty list is undefined.
      ASSERT_FALSE(found.empty());
      // Falls back to the first finding of whatever severity, so that when none has the expected
      // one the comparisons below fail with real values to show. Warnings that come before the
      // expected error are passed over.
      auto first = found.front();
      for (const nlohmann::json& finding : found) {
        if (finding["severity"] == mistake.severity) {
          first = finding;
          break;
        }
      }
      EXPECT_EQ(first["file"], mistake.file);
      EXPECT_EQ(first["line"], mistake.line);
      EXPECT_EQ(first["column"], mistake.column);
      EXPECT_EQ(first["check"], mistake.check);
      EXPECT_EQ(first["severity"], mistake.severity);
      EXPECT_NE(std::string(first["message"]).size(), 0U);
      // tarv fails on the same pair: a failure line ends its run.
      const CRun tarv = Shell(files, std::string("'") + TARV_PROGRAM + "' /p /t w.tpl /l log");
      // Looks at what tarv prints and not at its exit status. Either word is enough.
      EXPECT_TRUE(tarv.out.find("Error") != std::string::npos ||
                  tarv.out.find("Failed") != std::string::npos)
          << tarv.out;
    }
  }
}

TEST(LintTest, MessagesSayWhatToDo) {
  struct CCase {
    bool inGrammar;
    std::string from;
    std::string to;
    // Searched for anywhere in the text output, so other findings may stand beside it. The
    // position and severity are part of it only where the row spells them out.
    std::string said;
  };
  const CCase cases[] = {
      {true, "</verb>", "</vreb>", "did you mean </verb>"},
      {false, "The <animal>", "The <Named<pet><animal>>", "write named instead of Named"},
      {false, "<animal>", "<animal >", "did you mean <animal>?"},
      {false, ">1<", ">1.0<", "<tarv_version>1</tarv_version>"},
      {false, "w.grammar<", "w.gramar<", "(relative to the current folder, "},
      {false, "w.grammar<", "\nw.grammar\n<", "\"w.grammar\" exists"},
      {true, "<item>sleeps</item>", "<item>sleeps", "add </item>"},
      {true, "<item><daypart></item>\n", "", "missing from the token list"},
      {true, "<item>sleeps</item>", "<item>sleeps</iten>", "did you mean </item>?"},
      {true, "<item><daypart></item>", "<item><daypart>",
       "w.grammar:9:1: error: this <item> holding <daypart> is not closed"},
      {true, "<item>sleeps</item>", "<item><Item>sleeps</item>", "did you mean <item>?"},
      {false, "The <animal>", "The <Item>", "did you mean <item>?"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.said);
    const CTest_Files files;
    files.Write("w.tpl", c.inGrammar ? kTemplate : Replaced(kTemplate, c.from, c.to));
    files.Write("w.grammar", c.inGrammar ? Replaced(kGrammar, c.from, c.to) : kGrammar);
    // Text findings go to standard error, hence 2>&1. Colour is ruled out because an escape
    // sequence before "error:" would break the row that expects the position and the message in
    // one piece.
    const CRun lint = Shell(files, Lint("--color=never w.tpl 2>&1"));
    EXPECT_NE(lint.out.find(c.said), std::string::npos) << lint.out;
  }
}

// Each edit must give exactly one finding, a warning, which leaves the status at 0 and makes it 1
// under --werror. A second finding fails the row, so an edit must not cause any other mistake.
TEST(LintTest, WarningsTable) {
  struct CCase {
    const char* what;
    std::string from;
    std::string to;
    const char* check;
    std::uint32_t line;
  };
  const CCase cases[] = {
      {"a token listed twice", "<item><verb></item>\n",
       "<item><verb></item>\n<item><verb></item>\n", "duplicate-token", 9},
      {"a listed token nothing reaches", "<item><daypart></item>\n",
       "<item><daypart></item>\n<item><extra></item>\n", "unused-token", 10},
      {"a section no listed token owns", "</daypart>\n",
       "</daypart>\n<spare>\n<item>x</item>\n</spare>\n", "orphan-section", 24},
      {"a recursion that grows", "<item>big <animal></item>", "<item><animal> and <animal></item>",
       "growing-recursion", 12},
      {"text in a section outside items", "<item>sings</item>\n", "<item>sings</item>\nhums\n",
       "ignored-text", 19},
      {"a section closed twice", "</verb>\n", "</verb>\n</verb>\n", "stray-closing", 20},
      {"an item tag in capitals, between sections", "</verb>\n", "</verb>\n<Item>x</Item>\n",
       "mistyped-tag", 20},
      {"an item tag in capitals, in a section", "<item>sings</item>\n",
       "<item>sings</item>\n<Item>hums</Item>\n", "mistyped-tag", 19},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CTest_Files files;
    files.Write("w.tpl", kTemplate);
    std::string grammar = Replaced(kGrammar, c.from, c.to);
    if (std::string(c.check) == "unused-token") {
      grammar =
          Replaced(grammar, "</daypart>\n", "</daypart>\n<extra>\n<item>x</item>\n</extra>\n");
    }
    files.Write("w.grammar", grammar);
    const CRun lint = Shell(files, Lint("--format=json w.tpl"));
    EXPECT_EQ(lint.status, 0) << lint.out;
    const nlohmann::json found = nlohmann::json::parse(lint.out);
    ASSERT_EQ(found.size(), 1U) << lint.out;
    EXPECT_EQ(found[0]["check"], c.check);
    EXPECT_EQ(found[0]["severity"], "warning");
    EXPECT_EQ(found[0]["line"], c.line);
    // The flag changes only how Run judges the findings, so the same warning now gives status 1.
    EXPECT_EQ(Shell(files, Lint("--werror --format=json w.tpl")).status, 1);
  }
}

// tarv loads these without failing, yet drops the last item's text: no "</item>" follows its
// "<item>" before the end of the section or the token list.
TEST(LintTest, AnItemDroppedForWantOfItsClosingTagIsWarnedOf) {
  struct CCase {
    const char* what;
    // The file named on the command line. The finding is in the grammar in each row, whether it is
    // reached through the template or checked alone.
    const char* linted;
    std::string from;
    std::string to;
    std::uint32_t line;
    const char* said;
  };
  const CCase cases[] = {
      {"a mistyped </item> ending the last section", "w.tpl", "<item>dusk</item>",
       "<item>dusk</itm>", 22, "</itm> at line 22 closes nothing, write </item> instead"},
      {"a forgotten </item> ending the last section", "w.tpl", "<item>dusk</item>", "<item>dusk",
       22, "add </item> at the end of its text"},
      {"a mistyped </item> ending a section, checked alone", "w.grammar", "<item>dusk</item>",
       "<item>dusk</iten>", 22, "</iten> at line 22 closes nothing"},
      {"a mistyped </item> ending the token list, checked alone", "w.grammar",
       "<item><daypart></item>\n</tokenlist>", "<item><daypart></itm>\n</tokenlist>", 9,
       "before the end of the token list"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CTest_Files files;
    files.Write("w.tpl", kTemplate);
    files.Write("w.grammar", Replaced(kGrammar, c.from, c.to));
    const CRun lint = Shell(files, Lint(std::string("--format=json ") + c.linted));
    EXPECT_EQ(lint.status, 0) << lint.out;
    const nlohmann::json found = nlohmann::json::parse(lint.out);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0]["check"], "unclosed-item");
    EXPECT_EQ(found[0]["severity"], "warning");
    EXPECT_EQ(found[0]["file"], "w.grammar");
    EXPECT_EQ(found[0]["line"], c.line);
    EXPECT_EQ(found[0]["column"], 1);
    // The end column is that of the last byte, not one past it: the six bytes of the opening item
    // tag are columns 1 to 6.
    EXPECT_EQ(found[0]["end_column"], 6);
    EXPECT_NE(std::string(found[0]["message"]).find(c.said), std::string::npos)
        << found[0]["message"];
    for (const nlohmann::json& finding : found) EXPECT_NE(finding["severity"], "error");
    if (std::string(c.linted) != "w.tpl") continue;  // the template needs what the grammar lost
    const CRun tarv = Shell(files, std::string("'") + TARV_PROGRAM + "' /p /t w.tpl /l log");
    // The text is generated in spite of the lost item, which is why lint has to warn here and not
    // report an error.
    EXPECT_NE(tarv.out.find("Text generated Successfully"), std::string::npos) << tarv.out;
  }
}

TEST(LintTest, GoodFilesPrintNothing) {
  const CTest_Files files;
  files.Write("w.tpl", kTemplate);
  files.Write("w.grammar", kGrammar);
  // Covers a template with its grammar, a grammar alone, both together, and a template from
  // standard input. The last still finds w.grammar, because the name is opened relative to the
  // current folder. Standard error is collected too, since text findings would go there.
  for (const std::string& args :
       {std::string("w.tpl"), std::string("w.grammar"), std::string("w.tpl w.grammar"),
        std::string("--werror - < w.tpl")}) {
    const CRun lint = Shell(files, Lint(args + " 2>&1"));
    EXPECT_EQ(lint.status, 0) << args;
    EXPECT_EQ(lint.out, "") << args;
  }
  // JSON output is a complete document even with no findings: WriteJson starts with "[" and, for
  // an empty list, adds only the closing bracket and a line end.
  EXPECT_EQ(Shell(files, Lint("--format=json w.tpl")).out, "[]\n");
}

TEST(LintTest, TheExamplesLintCleanWithNoWarning) {
  const CTest_Files files;
  const std::string examples = std::string(TARV_SOURCE_DIR) + "/examples";
  // The second cd leaves the test's folder for the examples, whose grammar names are relative to
  // the current folder; TARV_SOURCE_DIR must therefore be an absolute path. A pattern that matches
  // no file is passed on as it stands and reported as a file that cannot be read, so an empty
  // folder would fail the test.
  const CRun lint =
      Shell(files, "cd '" + examples + "' && " + Lint("--werror *.tpl *.grammar 2>&1"));
  EXPECT_EQ(lint.status, 0) << lint.out;
  EXPECT_EQ(lint.out, "");
  // Needs a run of its own, since the names in these templates are opened relative to the embed
  // folder.
  const CRun embed = Shell(files, "cd '" + examples + "/embed' && " + Lint("--werror *.tpl 2>&1"));
  EXPECT_EQ(embed.status, 0) << embed.out;
  EXPECT_EQ(embed.out, "");
}

TEST(LintTest, CommandLineStatuses) {
  const CTest_Files files;
  files.Write("w.tpl", kTemplate);
  files.Write("w.grammar", kGrammar);
  files.Write("bad.tpl", Replaced(kTemplate, ">1<", ">2<"));
  struct CCase {
    std::string args;
    int status;
  };
  // Status 1 covers a file that cannot be read as well as a bad one, and one bad file among good
  // ones is enough. Status 2 is a refused command line, such as no file at all or "-" given twice,
  // even with other names between. Writing to /dev/full fails, and the 3 for that takes the place
  // of the 1 that bad.tpl would give.
  const CCase cases[] = {
      {"w.tpl", 0},
      {"bad.tpl", 1},
      {"w.tpl bad.tpl", 1},
      {"missing.tpl", 1},
      {"", 2},
      {"--format=xml w.tpl", 2},
      {"--color=sometimes w.tpl", 2},
      {"--no-such-option w.tpl", 2},
      {"- - < w.tpl", 2},
      {"w.tpl - bad.tpl - < w.tpl", 2},
      {"--help", 0},
      {"--version", 0},
      {"bad.tpl >/dev/null 2>/dev/full", 3},
      {"--format=json bad.tpl 2>/dev/null >/dev/full", 3},
  };
  for (const CCase& c : cases) {
    const bool redirected = c.args.find('>') != std::string::npos;
    // A row with its own redirection is left alone, because the later of two redirections wins:
    // adding >/dev/null would undo >/dev/full and the write would succeed.
    EXPECT_EQ(Shell(files, Lint(c.args + (redirected ? "" : " >/dev/null 2>&1"))).status, c.status)
        << c.args;
  }
  // The order of the redirections matters. Standard error is first tied to the pipe, and only then
  // does standard output go to /dev/full. The other way round both would go to /dev/full and the
  // message would be lost.
  EXPECT_EQ(Shell(files, Lint("--format=json bad.tpl 2>&1 >/dev/full")).out,
            "tarv-lint: error: cannot write the findings: No space left on device\n");
  EXPECT_EQ(
      Shell(files, Lint("- - < w.tpl 2>&1")).out,
      "tarv-lint: error: standard input (-) can be checked only once\nTry 'tarv-lint --help'.\n");
  EXPECT_NE(Shell(files, Lint("--help")).out.find("--werror"), std::string::npos);
  // Looking backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the version number open.
  EXPECT_EQ(Shell(files, Lint("--version")).out.rfind("tarv-lint ", 0), 0U);
}

TEST(LintTest, TextFindingsGoToStandardErrorWithCaretAndColourOnRequest) {
  const CTest_Files files;
  files.Write("bad.tpl", Replaced(kTemplate, ">1<", ">2<"));
  const CRun plain = Shell(files, Lint("bad.tpl 2>&1 >/dev/null"));
  // The whole report is pinned. The version's content is at column 15, so the caret follows 14
  // spaces, and it has no tail because the range is one byte long.
  EXPECT_EQ(plain.out,
            "bad.tpl:3:15: error: version \"2\" is not accepted: the only version is 1, written "
            "exactly <tarv_version>1</tarv_version> [version]\n"
            "<tarv_version>2</tarv_version>\n"
            "              ^\n");
  EXPECT_EQ(Shell(files, Lint("bad.tpl 2>/dev/null")).out, "");
  // The output is a pipe and not a terminal, so the escape sequence is there only because of the
  // flag.
  EXPECT_NE(Shell(files, Lint("--color=always bad.tpl 2>&1")).out.find("\033[1;31merror:"),
            std::string::npos);
  // Standard error is a pipe here, so auto means no colour.
  EXPECT_EQ(Shell(files, Lint("--color=auto bad.tpl 2>&1")).out.find('\033'), std::string::npos);
}

// Names, messages and file names come from the files: a byte that would act on a terminal
// is shown as \xHH, while printable UTF-8 is shown as it is.
TEST(LintTest, BytesThatWouldActOnATerminalAreShownEscaped) {
  struct CCase {
    const char* what;
    std::string from;
    std::string to;
    std::string shown;
  };
  const CCase cases[] = {
      {"a title and a screen clear in a token", "The <animal>", "The <a\033]0;title\007\033[2J>",
       "<a\\x1B]0;title\\x07\\x1B[2J>"},
      {"a C1 control as UTF-8, DEL and a stray byte", "The <animal>", "The <a\xC2\x9B\x7F\xFF>",
       "<a\\xC2\\x9B\\x7F\\xFF>"},
      {"a French token", "The <animal>", "The <\xC3\xA9t\xC3\xA9>", "<\xC3\xA9t\xC3\xA9>"},
      {"a grammar name", "w.grammar<", "w\033[2J.grammar<", "w\\x1B[2J.grammar"},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CTest_Files files;
    files.Write("w.grammar", kGrammar);
    files.Write("w.tpl", Replaced(kTemplate, c.from, c.to));
    const CRun lint = Shell(files, Lint("--color=never w.tpl 2>&1"));
    EXPECT_EQ(lint.status, 1);
    EXPECT_EQ(lint.out.find_first_of("\033\007\x7F\xFF"), std::string::npos) << lint.out;
    // Searched for as a pair, since the byte \xC2 alone also begins printable characters and must
    // not be refused by itself.
    EXPECT_EQ(lint.out.find("\xC2\x9B"), std::string::npos) << lint.out;
    EXPECT_NE(lint.out.find(c.shown), std::string::npos) << lint.out;
  }
}

std::string GrammarOf(const std::string& tokenList, const std::string& sections) {
  return "<grammar><head><tarv_version>1</tarv_version></head><body>\n<tokenlist>" + tokenList +
         "</tokenlist>\n<expansionlist>" + sections + "</expansionlist>\n</body></grammar>\n";
}

// A file of thousands of findings on one long line, or of thousands of warnings, gives a
// report a terminal can take: each source line cut to a window around its range, and the
// warnings past the limit counted in one line. Errors are never left out.
TEST(LintTest, TextOutputStaysBoundedWhateverTheFindings) {
  const CTest_Files files;
  std::string items;
  // The numbers start at 100000 so that each name has the same length. None of the 8000 names is
  // listed, so each gives an error. An item is 22 bytes, which makes a line of about 176,000
  // bytes; shown whole for each finding, it would come to some 1.4 GB.
  for (int i = 0; i < 8000; ++i) items += "<item><u" + std::to_string(100000 + i) + "></item>";
  files.Write("long.grammar", GrammarOf("<item><verb></item>", "<verb>" + items + "</verb>"));
  // Bounded by head, so that output gone wild ends the run at 5 MB instead of filling a disk.
  Shell(files, Lint("long.grammar 2>&1 | head -c 5000000 >long.txt"));
  const std::string shown = CTest_Files::Read(files.Path("long.txt"));
  // Staying below the size at which head stops also shows that the report was not cut, so the
  // count that follows is complete.
  EXPECT_LT(shown.size(), 5'000'000U);
  std::size_t errors = 0;
  for (std::size_t at = shown.find(": error: "); at != std::string::npos;
       at = shown.find(": error: ", at + 1)) {
    ++errors;
  }
  EXPECT_EQ(errors, 8000U);

  std::string listed;
  // The bound is included, which gives 20,001 entries. The first is no repeat, so 20,000 are
  // reported as duplicates: the default limit of 200 leaves 19,800 to count, and a limit of 1
  // leaves 19,999.
  for (int i = 0; i <= 20'000; ++i) listed += "<item><verb></item>\n";
  files.Write("many.grammar", GrammarOf(listed, "<verb><item>sings</item></verb>"));
  struct CCase {
    std::string options;
    std::size_t warnings;
    // With no limit there is no summary line, so the report ends with the marks under the last
    // finding: six spaces for the item tag, then six marks for the verb token.
    std::string last;
  };
  const CCase cases[] = {
      {"", 200,
       "tarv-lint: 19,800 more warnings in many.grammar not shown; --max-findings=0 shows them "
       "all\n"},
      {"--max-findings=1", 1,
       "tarv-lint: 19,999 more warnings in many.grammar not shown; --max-findings=0 shows them "
       "all\n"},
      {"--max-findings=0", 20'000, "      ^~~~~~\n"},
  };
  for (const CCase& c : cases) {
    const CRun lint = Shell(files, Lint(c.options + " many.grammar 2>&1"));
    EXPECT_EQ(lint.status, 0) << c.options;
    std::size_t warnings = 0;
    for (std::size_t at = lint.out.find(": warning: "); at != std::string::npos;
         at = lint.out.find(": warning: ", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.warnings) << c.options;
    // The search starts before the final line end, so it finds the one that ends the line before.
    // In "a\nb\n", of size 4, it starts at 2, finds 1, and the last line begins at 2. When there
    // is only one line, npos plus 1 wraps to 0, its start.
    const std::size_t lastLine = lint.out.rfind('\n', lint.out.size() - 2) + 1;
    EXPECT_EQ(lint.out.substr(lastLine), c.last) << c.options;
  }
  // The limit belongs to text output alone, so JSON holds all the findings.
  EXPECT_EQ(nlohmann::json::parse(Shell(files, Lint("--format=json many.grammar")).out).size(),
            20'000U);
  EXPECT_EQ(Shell(files, Lint("--max-findings=-1 many.grammar 2>/dev/null")).status, 2);
}

TEST(LintTest, JsonHasEveryFieldOfAFinding) {
  const CTest_Files files;
  files.Write("w.grammar", kGrammar);
  files.Write("w.tpl", Replaced(kTemplate, "<animal>", "<animal >"));
  const nlohmann::json found =
      nlohmann::json::parse(Shell(files, Lint("--format=json - < w.tpl")).out);
  ASSERT_EQ(found.size(), 1U);
  // Comparing whole objects also catches a field that is added or dropped; the order of the keys
  // does not matter. The token is nine bytes long, from column 11 to column 19, and the file name
  // is the one that CheckFile gives to standard input.
  EXPECT_EQ(found[0], nlohmann::json({{"severity", "error"},
                                      {"file", "<stdin>"},
                                      {"line", 6},
                                      {"column", 11},
                                      {"end_line", 6},
                                      {"end_column", 19},
                                      {"subject", "<animal >"},
                                      {"check", "unknown-token"},
                                      {"message",
                                       "<animal > is not a token of the grammar; token names "
                                       "hold no blanks: did you mean <animal>?"}}));
}

TEST(LintTest, AGrammarGivenAloneIsCheckedAlone) {
  const CTest_Files files;
  files.Write("w.grammar", Replaced(kGrammar, "<item>cat</item>", "<item>a <cta></item>"));
  const nlohmann::json found =
      nlohmann::json::parse(Shell(files, Lint("--format=json w.grammar")).out);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0]["check"], "unknown-token");
  EXPECT_EQ(found[0]["line"], 13);
  EXPECT_EQ(found[0]["column"], 9);
}

}  // namespace
}  // namespace Tarv
