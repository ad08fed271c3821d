// SPDX-License-Identifier: MIT
#include "grammar/CGrammar_Manager.h"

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

// The default line end matters to tests that cut text out of the result: the empty-token-list case
// matches "\r\n" between the items, so it would find nothing to replace with another line end.
// Passing "" puts the whole grammar on one line. Tests edit single tags with Replaced, and the
// swapped body case relies on that changing just the first match.
std::string Example(const std::string& lineEnd = "\r\n") {
  std::string file;
  for (const char* line : {"<grammar>",
                           "<head>",
                           "<tarv_version>1</tarv_version>",
                           "</head>",
                           "<body>",
                           "<tokenlist>",
                           "<item><noun></item>",
                           "<item><verb></item>",
                           "</tokenlist>",
                           "<expansionlist>",
                           "<noun>",
                           "<item>dog</item>",
                           "<item>big <noun></item>",
                           "</noun>",
                           "<verb>",
                           "<item>runs</item>",
                           "<item>sleeps</item>",
                           "</verb>",
                           "</expansionlist>",
                           "</body>",
                           "</grammar>"}) {
    file += line + lineEnd;
  }
  return file;
}

// What Dump gives for Example, whichever line end was used, because the line ends stand outside
// the items and so reach no expansion. "big <noun>" shows the split of one item into a literal,
// with its trailing blank, and a token.
const char* const kExampleDump =
    "<noun>:{[lit:dog]}{[lit:big ][tok:<noun>]};<verb>:{[lit:runs]}{[lit:sleeps]};";

// A one-line grammar file around the given token-list and expansion-list texts.
std::string Grammar(const std::string& tokenList, const std::string& expansionList) {
  // Neither text is checked or completed here, so a test can pass broken lists. The version and
  // the outline tags around them are well formed, which leaves the two lists as the source of a
  // failure.
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" + tokenList +
         "</tokenlist><expansionlist>" + expansionList + "</expansionlist></body></grammar>";
}

// "<name>:{expansion}{expansion};" per tree, in order.
std::string Dump(const CGrammar& grammar) {
  // Trees come out in token-list order, not in the order of their sections, so tests that shuffle
  // sections can compare against one fixed string. A grammar without trees gives "".
  std::string out;
  for (std::int32_t t = 0; t < static_cast<std::int32_t>(grammar.GetTokenTreeCount()); ++t) {
    const CToken_Tree tree = grammar.GetTokenTree(t);
    out += std::string(tree.Name()) + ":";
    // A tree without expansions adds nothing here and shows as "<adj>:;", while an empty expansion
    // shows as "{}". Tests depend on that difference.
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(tree.GetExpansionCount()); ++e) {
      // The inner call picks the Dump overload from Testing, which renders one expansion as its
      // "[lit:...]" and "[tok:...]" segments. It is not a recursion into this function.
      out += "{" + Dump(tree.GetExpansion(e)) + "}";
    }
    out += ";";
  }
  return out;
}

// Log lines as written: prefix, text, "\r\n".
std::string Lines(const std::string& prefix, const std::vector<std::string>& lines) {
  // An empty list gives "", and the last line also ends in "\r\n", so the result can be compared
  // with a whole log.
  std::string out;
  for (const std::string& line : lines) out += prefix + line + "\r\n";
  return out;
}

std::string ValidateLog(const std::vector<std::string>& lines) {
  return Lines("*Validate Grammar*->", lines);
}

// Takes a single line because a failed load logs exactly one, unlike validation, which logs all
// its findings.
std::string LoadLog(const std::string& line) { return Lines("*Load Grammar*->", {line}); }

// Runs validation or loading against files on disk and captures the log together with whether the
// expected exception came. GoogleTest builds a new fixture for each test, but the case loops
// inside a test share one manager, so they also check that an earlier input leaves nothing behind
// for the next.
class GrammarManagerTest : public testing::Test {
 protected:
  // The template argument is the exception that counts as failure for this run. Reading takes no
  // log, so a file that cannot be opened is reported by the ValidateGrammar call that follows, not
  // by ReadGrammar.
  CLogged_Result Validate(const std::string& fileName) {
    return RunLogged<CGrammar_Manager::InvalidGrammar>(files, [&](COutput_Channel& log) {
      manager.ReadGrammar(fileName);
      manager.ValidateGrammar(log);
    });
  }
  // Loads without validating first, so the loader has to find the item marks and outline tags
  // itself. ALoadAfterValidationReadsTheFileAsALoadAlone covers the other path.
  CLogged_Result Load(const std::string& fileName) {
    return RunLogged<CGrammar_Manager::NoGrammarLoaded>(files, [&](COutput_Channel& log) {
      manager.ReadGrammar(fileName);
      manager.LoadGrammar(log);
    });
  }
  // Reuses the name "g.txt" on purpose of simplicity for callers: a later call replaces the
  // earlier file, and tests that check fileName expect this very path.
  CLogged_Result ValidateBytes(const std::string& bytes) {
    return Validate(files.Write("g.txt", bytes));
  }
  CLogged_Result LoadBytes(const std::string& bytes) { return Load(files.Write("g.txt", bytes)); }

  // Declared before the manager, so it is destroyed after it. RunLogged also takes it, for the
  // run's log.
  CTest_Files files;
  CGrammar_Manager manager;
};

TEST_F(GrammarManagerTest, GoodFileLogsTwelveTagFoundLines) {
  // The order is that of the outline pairs, opening tag then closing tag, not the order in the
  // file: "</head>" is logged before "<tarv_version>", though it stands after it in the text.
  const std::string found = ValidateLog(
      {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> Tag Found",
       "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> Tag Found",
       "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
       "<expansionlist> Tag Found", "</expansionlist> Tag Found"});
  // The version text is left to loading.
  for (const std::string& file :
       {Example(), Example("\n"), Example(""), Replaced(Example(), ">1<", ">2<")}) {
    // All four files must give the same log. The last one carries version 2, which validation
    // accepts and LoadGrammar refuses.
    const CLogged_Result result = ValidateBytes(file);
    EXPECT_FALSE(result.failed) << file;
    EXPECT_EQ(result.log, found) << file;
  }
}

// Compares the complete log, so a finding that is missing, added or moved fails the case.
// Validation must go on after its first bad finding: the case without "</head>" still expects the
// eight lines for the later tags.
TEST_F(GrammarManagerTest, LogsEveryFindingThenFails) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> lines;
  };
  // Each case breaks one thing in an otherwise good file. A <head> token adds a second "<head>"
  // but no "</head>", so just the opening tag is reported as multiple. "a > b" adds a ">" without
  // a "<", which leaves all tags found and fails the bracket count alone. In the empty token list
  // the two tags touch, and that is logged as out of order; loading, by contrast, accepts such a
  // list.
  const std::vector<Case> cases = {
      {"no </head>",
       Replaced(Example(), "</head>", ""),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> not found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> Tag Found",
        "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
        "<expansionlist> Tag Found", "</expansionlist> Tag Found"}},
      {"a <head> token",
       Replaced(Example(), "<item><verb>", "<item><head></item><item><verb>"),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Multiple Tags Found",
        "</head> Tag Found", "<tarv_version> Tag Found", "</tarv_version> Tag Found",
        "<body> Tag Found", "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
        "<expansionlist> Tag Found", "</expansionlist> Tag Found"}},
      // The body text then counts as empty, which is balanced.
      {"</body> before <body>",
       Replaced(Replaced(Example(), "</body>", "<body>"), "<body>", "</body>"),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> Tag Found",
        "</body> Tag Found", "<body> and </body> out of Order", "<tokenlist> Tag Found",
        "</tokenlist> Tag Found", "<expansionlist> Tag Found", "</expansionlist> Tag Found"}},
      {"empty token list",
       Replaced(Example(), "<tokenlist>\r\n<item><noun></item>\r\n<item><verb></item>\r\n",
                "<tokenlist>"),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> Tag Found",
        "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
        "<tokenlist> and </tokenlist> out of Order", "<expansionlist> Tag Found",
        "</expansionlist> Tag Found"}},
      {"lone > in an item",
       Replaced(Example(), "runs", "a > b"),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> Tag Found",
        "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
        "<expansionlist> Tag Found", "</expansionlist> Tag Found",
        "Uneven Number of delimiters (< or >) in Body Data"}},
      {"no <body>",
       Replaced(Example(), "<body>", ""),
       {"<grammar> Tag Found", "</grammar> Tag Found", "<head> Tag Found", "</head> Tag Found",
        "<tarv_version> Tag Found", "</tarv_version> Tag Found", "<body> not found",
        "</body> Tag Found", "<tokenlist> Tag Found", "</tokenlist> Tag Found",
        "<expansionlist> Tag Found", "</expansionlist> Tag Found",
        "Count Tags in body Failed. Possible missing body tags."}},
      {"empty file",
       "",
       {"<grammar> not found", "</grammar> not found", "<head> not found", "</head> not found",
        "<tarv_version> not found", "</tarv_version> not found", "<body> not found",
        "</body> not found", "<tokenlist> not found", "</tokenlist> not found",
        "<expansionlist> not found", "</expansionlist> not found",
        "Count Tags in body Failed. Possible missing body tags."}},
  };
  for (const Case& c : cases) {
    const CLogged_Result result = ValidateBytes(c.file);
    EXPECT_TRUE(result.failed) << c.what;
    // The expected lines hold neither prefix nor line end; ValidateLog adds both, so a case lists
    // just the texts.
    EXPECT_EQ(result.log, ValidateLog(c.lines)) << c.what;
  }
}

// An unopenable file must not look like an empty one: the empty file logs twelve "not found" lines
// and a failed count, while this gives a single line.
TEST_F(GrammarManagerTest, FileThatCannotBeOpenedFailsValidationWithOneLine) {
  for (const std::string& name : files.UnopenableNames(Example())) {
    const CLogged_Result result = Validate(name);
    EXPECT_TRUE(result.failed) << name;
    EXPECT_EQ(result.log, ValidateLog({"Failed to Open Grammar File"})) << name;
  }
}

TEST_F(GrammarManagerTest, ExampleLoadsWhateverItsLineEnds) {
  // The list holds C strings, so the loop variable is a value: each pass converts its element into
  // a string of its own.
  for (const std::string lineEnd : {"\r\n", "\n", ""}) {
    const CLogged_Result result = LoadBytes(Example(lineEnd));
    ASSERT_FALSE(result.failed) << result.log;
    // A successful load writes nothing to the log; only a failure produces a line.
    EXPECT_EQ(result.log, "");
    EXPECT_EQ(Dump(manager.GetGrammar()), kExampleDump) << "line end '" << lineEnd << "'";
    // The grammar carries the path given to ReadGrammar, not just the last part of the name.
    EXPECT_EQ(manager.GetGrammar().fileName, files.Path("g.txt"));
  }
}

TEST_F(GrammarManagerTest, EachLoadFailureLogsItsOwnLine) {
  // The token list itself is well formed here. What is lacking is any "<item>" after it, and that
  // is enough for a token list error. The item need not belong to the token: a section without
  // items loads when a later section has one.
  const std::string noItems = Grammar("<item><noun></item>", "<noun></noun>");
  struct Case {
    const char* what;
    std::string file;
    const char* line;
  };
  // The cases follow the load's stages: version, token list, expansion list. The version text must
  // be exactly "1", so "1\r\n" fails. An empty token-list item passes the token list stage and
  // fails as an expansion list error. "<named<x><noun>>" splits into "<named<x>" and "<noun>", and
  // the ">" left after the last "<" makes the item fail.
  const std::vector<Case> cases = {
      {"empty file: the version is checked first", "", "Incorrect Grammar Version"},
      {"no version element", Replaced(Example(), "<tarv_version>1</tarv_version>", ""),
       "Incorrect Grammar Version"},
      {"version 2", Replaced(Example(), ">1<", ">2<"), "Incorrect Grammar Version"},
      {"line end after the version", Replaced(Example(), ">1<", ">1\r\n<"),
       "Incorrect Grammar Version"},
      {"no <tokenlist>", Replaced(Example(), "<tokenlist>", ""), "Token List Error"},
      {"no </tokenlist>", Replaced(Example(), "</tokenlist>", ""), "Token List Error"},
      {"expansion list before token list",
       "<grammar><head><tarv_version>1</tarv_version></head><body><expansionlist><noun>"
       "<item>dog</item></noun></expansionlist><tokenlist><item><noun></item></tokenlist>"
       "</body></grammar>",
       "Token List Error"},
      {"no item after the token list", noItems, "Token List Error"},
      {"token item without </item>", Grammar("<item><noun>", "<noun></noun>"), "Token List Error"},
      {"no <expansionlist>", Replaced(Example(), "<expansionlist>", ""), "Expansion List Error"},
      {"no </expansionlist>", Replaced(Example(), "</expansionlist>", ""), "Expansion List Error"},
      {"token without a section",
       Replaced(Example(), "</tokenlist>", "<item><adj></item></tokenlist>"),
       "Expansion List Error"},
      {"section without its closing name", Replaced(Example(), "</verb>", ""),
       "Expansion List Error"},
      {"item with a lone <", Replaced(Example(), "runs", "x < y"), "Expansion List Error"},
      {"item with a lone >", Replaced(Example(), "runs", "<noun> >"), "Expansion List Error"},
      {"compound token in an item", Replaced(Example(), "runs", "<named<x><noun>>"),
       "Expansion List Error"},
      {"empty token-list item", Replaced(Example(), "<item><verb></item>", "<item></item>"),
       "Expansion List Error"},
  };
  for (const Case& c : cases) {
    const CLogged_Result result = LoadBytes(c.file);
    EXPECT_TRUE(result.failed) << c.what;
    // Comparing the whole log also shows that a failure is reported once, with no second line from
    // a later stage.
    EXPECT_EQ(result.log, LoadLog(c.line)) << c.what;
  }
}

// A loaded grammar keeps its texts in bytes of its own, with each token whose expansions
// are all one literal packed as a word list; every view shows the file's texts as they were.
TEST_F(GrammarManagerTest, PackedTextsAreTheFilesAndWordListsAreMarked) {
  const std::string longWord(20, 'L');     // past the 16 bytes copied at once
  const std::string hugeWord(70000, 'H');  // past what a word list's 16-bit ends hold
  // One token of the grammar: its name, the items of its section, and whether its tree should be
  // packed as a word list. Empty items mean that no section is written for it.
  struct Case {
    std::string name;
    std::string items;
    bool wordList;
  };
  // The order is part of the test: a case's index is its tree's index, and the checks at the end
  // use 4 for <tok> and 2 for <one>. <mixed> and <tok> are no word lists because they hold tokens,
  // and <blank> because its first expansion has no literal at all.
  const std::vector<Case> cases = {
      {"<w>", "<item>a</item><item>bb</item><item>ccc</item>", true},
      {"<long>", "<item>" + longWord + "</item><item>x</item>", true},
      {"<one>", "<item>solo</item>", true},
      {"<mixed>", "<item>x<w></item><item>y</item>", false},
      {"<tok>", "<item><w></item><item><one></item>", false},
      {"<blank>", "<item></item><item>z</item>", false},
      {"<huge>", "<item>" + hugeWord + "</item>", false},
      {"<w>", "", false},  // listed twice: the second listing shares the first one's words
  };
  std::string tokenList;
  std::string expansionList;
  std::string dump;
  for (const Case& c : cases) {
    tokenList += "<item>" + c.name + "</item>";
    // The second <w> has no items of its own, so its section is written once and both listings
    // read it. Replaced turns "<w>" into the closing name "</w>".
    if (!c.items.empty()) {
      expansionList += c.name + c.items + Replaced(c.name, "<", "</");
    }
  }
  ASSERT_FALSE(LoadBytes(Grammar(tokenList, expansionList)).failed);
  const CGrammar& grammar = manager.GetGrammar();
  const std::string expected =
      "<w>:{[lit:a]}{[lit:bb]}{[lit:ccc]};<long>:{[lit:" + longWord + "]}{[lit:x]};" +
      "<one>:{[lit:solo]};<mixed>:{[lit:x][tok:<w>]}{[lit:y]};" +
      "<tok>:{[tok:<w>]}{[tok:<one>]};<blank>:{}{[lit:z]};<huge>:{[lit:" + hugeWord + "]};" +
      "<w>:{[lit:a]}{[lit:bb]}{[lit:ccc]};";
  EXPECT_EQ(Dump(grammar), expected);
  for (std::uint32_t t = 0; t < cases.size(); ++t) {
    // The flag is checked apart from the dump, since a packed tree and an unpacked one must give
    // the same dump.
    EXPECT_EQ(grammar.IsWordList(t), cases[t].wordList) << cases[t].name;
  }
  // The tokens that name <one> reach its words without its tree.
  const CSegment_Entry& one = grammar.GetTokenTree(4).GetExpansion(1).GetSegment(0).Entry();
  // <one> is the third token listed, so the link is tree index 2. This and the next check are
  // assertions because the lookup of word 0 below depends on them.
  ASSERT_EQ(one.link, 2u);
  ASSERT_EQ(grammar.WordCount(one), 1u);
  const CGrammar::CWord solo = grammar.Word(one, 0);
  // A word is an offset and a length into the grammar's own bytes, so its text is cut from there
  // and not from the input file.
  EXPECT_EQ(grammar.Bytes().substr(solo.offset, solo.length), "solo");
}

TEST_F(GrammarManagerTest, FileThatCannotBeOpenedLeavesNoGrammar) {
  for (const std::string& name : files.UnopenableNames(Example())) {
    // A good grammar is loaded before each attempt, so the exception below proves that the failed
    // open dropped it and not that there never was one.
    ASSERT_FALSE(LoadBytes(Example()).failed);
    const CLogged_Result result = Load(name);
    EXPECT_TRUE(result.failed) << name;
    EXPECT_EQ(result.log, LoadLog("Failed to Open Grammar File")) << name;
    EXPECT_THROW(manager.GetGrammar(), CGrammar_Manager::NoGrammarLoaded) << name;
  }
  // A manager that has read nothing behaves the same as one whose file could not be opened.
  EXPECT_THROW(CGrammar_Manager().GetGrammar(), CGrammar_Manager::NoGrammarLoaded);
}

TEST_F(GrammarManagerTest, FailedLoadKeepsTheNewGrammarAsFarAsItGot) {
  // The version is checked before any token is read, so the dump is empty, yet GetGrammar does not
  // throw: the new grammar already exists and knows its file name. That differs from a file that
  // could not be opened.
  ASSERT_TRUE(LoadBytes(Replaced(Example(), ">1<", ">2<")).failed);
  EXPECT_EQ(Dump(manager.GetGrammar()), "");
  EXPECT_EQ(manager.GetGrammar().fileName, files.Path("g.txt"));

  ASSERT_TRUE(
      LoadBytes(Replaced(Example(), "</tokenlist>", "<item><adj></item></tokenlist>")).failed);
  // The token list was read to its end, so <adj> has a tree. Its missing section stops the load
  // after <noun> and <verb> were filled, which leaves <adj> without expansions.
  EXPECT_EQ(Dump(manager.GetGrammar()), std::string(kExampleDump) + "<adj>:;");
}

// A grammar whose load stopped part-way still views the bytes of its input, so a new input
// takes the grammar with it, loaded or not.
TEST_F(GrammarManagerTest, ANewInputReleasesTheGrammarLoadedFromTheOldOne) {
  ASSERT_FALSE(LoadBytes(Example()).failed);
  // Reading alone releases the old grammar, even when the new file has the same content and
  // nothing is loaded from it yet. A reference from GetGrammar must therefore not be used after
  // another ReadGrammar.
  manager.ReadGrammar(files.Write("other.txt", Example()));
  EXPECT_THROW(manager.GetGrammar(), CGrammar_Manager::NoGrammarLoaded);
}

TEST(GrammarManagerParseTest, SplitsAnItemIntoLiteralsAndTokens) {
  // Stands in the dump column for texts that must throw. No real dump can equal it, so a text that
  // parses when it should not fails the comparison.
  const char* const kFails = "ParseFailed";
  // A token starts at a "<" and ends at the next ">", whatever lies between. In "<named<x><noun>>
  // and <y>" that gives "<named<x>" and "<noun>"; the spare ">" becomes part of the literal "> and
  // " because another "<" follows. Without "<y>" the same ">" stands after the last "<" and the
  // text fails.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"The <noun> runs.", "[lit:The ][tok:<noun>][lit: runs.]"},
      {"<noun><verb>", "[tok:<noun>][tok:<verb>]"},
      {"a>b<noun>", "[lit:a>b][tok:<noun>]"},
      {"<a<b>", "[tok:<a<b>]"},  // a token runs to the next ">"
      {"", ""},
      {"  ", "[lit:  ]"},
      {"\r\nline\r\n", "[lit:\r\nline\r\n]"},
      {"<named<x><noun>> and <y>", "[tok:<named<x>][tok:<noun>][lit:> and ][tok:<y>]"},
      {"x < y", kFails},
      {"<noun> >", kFails},
      {"<named<x><noun>>", kFails},
      {"<", kFails},
      {">", kFails},
  };
  for (const auto& [text, dump] : cases) {
    CGrammar grammar;
    grammar.AddTokenTree("<t>");
    // ParseExpansion adds to the last tree, so there must be one. The empty expansion put in first
    // makes the parsed one index 1, and lets the failure branch show that the count stays at 1.
    grammar.AddExpansion();
    // Taken before parsing and read afterwards, so it has to show expansions added later to the
    // tree.
    const CToken_Tree tree = grammar.GetTokenTree(0);
    try {
      CGrammar_Manager::ParseExpansion(grammar, text);
      // An assertion, because the next line asks for expansion 1, which exists only if the parse
      // added it.
      ASSERT_EQ(tree.GetExpansionCount(), 2u) << text;
      EXPECT_EQ(Dump(tree.GetExpansion(1)), dump) << text;
    } catch (const CGrammar_Manager::ParseFailed&) {
      EXPECT_EQ(kFails, dump) << text;
      // A text such as "<noun> >" fails after a valid token, so this checks that no partly built
      // expansion is left in the tree.
      EXPECT_EQ(tree.GetExpansionCount(), 1u) << text;
    }
  }
}

TEST_F(GrammarManagerTest, SectionsBeginAtTheirOwnHeadingWhateverTheOrder) {
  const std::string sentences =
      "<sentence><item>The <noun> runs.</item><item>A <noun> sleeps.</item></sentence>";
  const std::string nouns = "<noun><item>dog</item><item>cat</item></noun>";
  const std::string tokens = "<item><sentence></item><item><noun></item>";
  // With the sentences first, "<noun>" appears inside "The <noun> runs." before its own heading.
  // Taking that first place as the heading would give <noun> the wrong items.
  for (const std::string& expansions : {sentences + nouns, nouns + sentences}) {
    ASSERT_FALSE(LoadBytes(Grammar(tokens, expansions)).failed) << expansions;
    EXPECT_EQ(Dump(manager.GetGrammar()),
              "<sentence>:{[lit:The ][tok:<noun>][lit: runs.]}{[lit:A ][tok:<noun>][lit: "
              "sleeps.]};<noun>:{[lit:dog]}{[lit:cat]};")
        << expansions;
  }
  // A closing name written inside an item does not end that token's section either.
  ASSERT_FALSE(LoadBytes(Grammar("<item><a></item><item><b></item>",
                                 "<a><item>see </b> here</item></a><b><item>bee</item></b>"))
                   .failed);
  // The "</b>" inside the item is an ordinary token of <a>, and the section of <b> still loads
  // from its heading further on.
  EXPECT_EQ(Dump(manager.GetGrammar()), "<a>:{[lit:see ][tok:</b>][lit: here]};<b>:{[lit:bee]};");
}

// Sections far apart, in any order: the load finds each one's items wherever the last
// search left off, whether or not each "</item>" has its "<item>"'s index among the marks
// (stray ones between the sections, "<item>" inside items).
TEST_F(GrammarManagerTest, SectionsFarApartLoadAlikeInEveryOrder) {
  constexpr int kTokens = 120;
  std::string tokens;
  std::vector<std::string> sections;
  for (int t = 0; t < kTokens; ++t) {
    const std::string name = "<t" + std::to_string(t) + ">";
    tokens += "<item>" + name + "</item>";
    // A long item now and then, so that an item ends far from where it begins.
    const std::string words(t % 7 == 0 ? 3000 : 20, static_cast<char>('a' + t % 26));
    // Now and then an "<item>" inside an item, which has no "</item>" of its own.
    const std::string inner = t % 5 == 0 ? "<item>" : "";
    // Each section has two items: the filler text and a token naming the next tree, with the last
    // one naming <t0>. Dropping the "<" from the name and putting "</" before it makes the closing
    // name.
    sections.push_back(name + "<item>" + inner + words + "</item><item><t" +
                       std::to_string((t + 1) % kTokens) + "></item></" + name.substr(1));
  }
  // Adds the extra text after each section, the last included, so stray "</item>" marks shift the
  // closing marks against the opening ones a little more with each section.
  const auto join = [&](const std::vector<int>& order, const std::string& between) {
    std::string out;
    for (const int t : order) out += sections[static_cast<std::size_t>(t)] + between;
    return out;
  };
  std::vector<int> listed(kTokens);
  for (int t = 0; t < kTokens; ++t) listed[static_cast<std::size_t>(t)] = t;
  const std::vector<int> reversed(listed.rbegin(), listed.rend());
  std::vector<int> shuffled;
  // 53 and 120 have no common factor, so this visits each section once: 0, 53, 106, 39 and so on.
  // A new kTokens must keep that property, or some sections would be missing and others doubled.
  for (int t = 0; t < kTokens; ++t) shuffled.push_back((t * 53) % kTokens);
  ASSERT_FALSE(LoadBytes(Grammar(tokens, join(listed, ""))).failed);
  // Kept as a string because the loads below release the grammar it was taken from.
  const std::string expected = Dump(manager.GetGrammar());
  for (const std::string between : {"", "</item>", "</item></item>\n"}) {
    for (const std::vector<int>* order :
         std::vector<const std::vector<int>*>{&listed, &reversed, &shuffled}) {
      const std::string expansions = join(*order, between);
      ASSERT_FALSE(LoadBytes(Grammar(tokens, expansions)).failed) << between;
      EXPECT_EQ(Dump(manager.GetGrammar()), expected) << between << " " << order->front();
    }
  }
}

// Names that are not bracket runs: short ones that begin with "<" are looked for at the
// "<" bytes, the rest along every byte; both find a name's first place outside the items.
TEST_F(GrammarManagerTest, NamesThatAreNotBracketRunsBeginAtTheirFirstPlaceOutsideItems) {
  // 45 bytes with a second "<" inside, so it is neither a plain bracket run nor a short name.
  const std::string longName = "<" + std::string(40, 'x') + "<y>>";
  struct Case {
    const char* what;
    std::string file;
    std::string dump;
  };
  // "<p<q>" is also the start of "<p<q>>", so its first place outside the items is the longer
  // name's heading and it receives "long", not "short". The last two cases first place the name
  // inside an item, where it must be passed over. For the name "w", the "/" after the first byte
  // makes the closing name "w/".
  const std::vector<Case> cases = {
      {"a use inside an earlier item opens nothing",
       Grammar("<item><a<1>></item><item><b></item>",
               "<b><item>use <a<1>> <b></item></b><a<1>><item>one</item></a<1>>"),
       "<a<1>>:{[lit:one]};<b>:{[lit:use ][tok:<a<1>][lit:> ][tok:<b>]};"},
      {"a name that begins another opens where the longer one stands",
       Grammar("<item><p<q>></item><item><p<q></item>",
               "<p<q>><item>long</item></p<q>><p<q><item>short</item></p<q>"),
       "<p<q>>:{[lit:long]};<p<q>:{[lit:long]};"},
      {"a long name",
       Grammar("<item>" + longName + "</item>", "<item>" + longName + "</item>" + longName +
                                                    "<item>z</item></" + longName.substr(1)),
       longName + ":{[lit:z]};"},
      {"a name without a bracket", Grammar("<item>w</item>", "<item>w</item>w<item>x</item>w/"),
       "w:{[lit:x]};"},
  };
  for (const Case& c : cases) {
    const CLogged_Result result = LoadBytes(c.file);
    ASSERT_FALSE(result.failed) << c.what << ": " << result.log;
    EXPECT_EQ(Dump(manager.GetGrammar()), c.dump) << c.what;
  }
}

TEST_F(GrammarManagerTest, ListsAreReadAsTheirTagsAndItemsSay) {
  struct Case {
    const char* what;
    std::string file;
    std::string dump;
  };
  // The closing name follows the bytes, not the look, of the name: " <noun> " closes with "
  // /<noun> ", and "</a>" with "<//a>". In the unclosed <b> item the next "</item>" lies beyond
  // "</tokenlist>", so just <a> is listed. A closing name before its heading gives a tree without
  // expansions, while a closing name found nowhere is a load error.
  const std::vector<Case> cases = {
      {"blanks around a token name are part of it; '/' goes after the first byte",
       Grammar("<item> <noun> </item>", " <noun> <item>dog</item> /<noun> "),
       " <noun> :{[lit:dog]};"},
      {"a token listed twice gets two trees",
       Grammar("<item><noun></item><item><noun></item>", "<noun><item>dog</item></noun>"),
       "<noun>:{[lit:dog]};<noun>:{[lit:dog]};"},
      {"text outside items and items between sections are ignored",
       Grammar("<item><a></item>\r\n<item><b></item>",
               "<item>before</item><a>note<item>x</item>more\r\n</a><item>stray</item>"
               "<b><item>y</item></b><item>after</item>"),
       "<a>:{[lit:x]};<b>:{[lit:y]};"},
      {"empty and blank items", Grammar("<item><a></item>", "<a><item></item><item>  </item></a>"),
       "<a>:{}{[lit:  ]};"},
      {"a section without items", Grammar("<item><a></item>", "<a>text</a><b><item>x</item></b>"),
       "<a>:;"},
      {"a section closed before it opens", Grammar("<item><a></item>", "</a><a><item>x</item>"),
       "<a>:;"},
      {"an item that ends past </tokenlist> is not taken",
       Grammar("<item><a></item><item><b>", "<a><item>x</item></a>"), "<a>:{[lit:x]};"},
      {"an empty token list", Grammar("", "<a><item>x</item></a>"), ""},
      {"a name that looks like a closing name opens a section where that name stands",
       Grammar("<item><a></item><item></a></item>", "<a><item>x</item></a><item>y</item><//a>"),
       "<a>:{[lit:x]};</a>:{[lit:y]};"},
  };
  for (const Case& c : cases) {
    const CLogged_Result result = LoadBytes(c.file);
    ASSERT_FALSE(result.failed) << c.what << ": " << result.log;
    EXPECT_EQ(Dump(manager.GetGrammar()), c.dump) << c.what;
  }
}

// Validation's pass hands loading the item marks, the names outside the items and the
// outline tags' places; a load without it finds them itself. Both must read a file alike.
TEST_F(GrammarManagerTest, ALoadAfterValidationReadsTheFileAsALoadAlone) {
  struct Case {
    const char* what;
    std::string file;
  };
  const std::string longName = "<" + std::string(40, 'n') + ">";
  const std::string tokens = "<item><a></item><item><b></item>";
  // All of these must pass validation, so their brackets have to balance, even where the load
  // fails. "x>y<" has one of each but ends in a "<" without its ">", so it splits into nothing and
  // both loads must stop at the same place.
  const std::vector<Case> cases = {
      {"sections in reverse order",
       Grammar(tokens, "<b><item>x</item></b><a><item><b></item></a>")},
      {"a use in an earlier item opens nothing",
       Grammar(tokens, "<a><item><b></b></item></a><b><item>y</item></b>")},
      {"a closing name before its heading", Grammar(tokens, "</b><a><item>x</item></a><b></b>")},
      {"an item that never closes", Grammar(tokens, "<a><item>x</item></a><item><b><item>y</b>")},
      {"a stray closing mark closes a token named <item>",
       Grammar("<item><item></item>", "<item><item>x</item></item>")},
      {"a name longer than every tag", Grammar("<item>" + longName + "</item>",
                                               longName + "<item>z</item></" + longName.substr(1))},
      {"names that look like closing names",
       Grammar("<item></a></item><item><a></item>", "<a><item>x</item></a><//a><item>y</item>")},
      {"the token list after the expansion list",
       "<grammar><head><tarv_version>1</tarv_version></head><body><expansionlist><a><item>x"
       "</item></a></expansionlist><tokenlist><item><a></item></tokenlist></body></grammar>"},
      {"a section that does not split", Grammar(tokens, "<a><item>x>y<</item></a><b></b>")},
      {"a section that never closes", Grammar(tokens, "<a><item>x</item></a><b><item>y</item>")},
  };
  // Runs one file through a new manager and flattens the outcome into a string: log, dump,
  // recorded places and the stop. The optional validation uses the same manager, since its
  // findings reach the load through the manager's members.
  const auto read = [&](const Case& c, bool validate, CGrammar_Record& record) {
    CGrammar_Manager reader;
    // Has to come before validation and loading, which write to the record as they run. The
    // manager keeps a pointer, so the record must outlive it; here the caller owns it.
    reader.KeepRecord(&record);
    reader.ReadGrammar(files.Write("g.txt", c.file));
    if (validate) {
      EXPECT_FALSE(RunLogged<CGrammar_Manager::InvalidGrammar>(
                       files, [&](COutput_Channel& log) { reader.ValidateGrammar(log); })
                       .failed)
          << c.what;
    }
    const CLogged_Result result = RunLogged<CGrammar_Manager::NoGrammarLoaded>(
        files, [&](COutput_Channel& log) { reader.LoadGrammar(log); });
    // A failed load leaves the dump out, and the comparison then rests on the log line and on the
    // record's places and stop.
    std::string out = result.log + (result.failed ? "" : Dump(reader.GetGrammar())) + "|";
    for (const auto& places : {record.headings, record.closings, record.itemOpens,
                               record.itemCloses, record.droppedItems, record.segmentPlaces}) {
      for (const std::uint32_t at : places) out += std::to_string(at) + " ";
      // The separator closes each list, so a place that moves from one list to the next changes
      // the string even when the numbers stay in the same order.
      out += "|";
    }
    for (const CGrammar_Record::CItem& item : record.sectionItems) {
      out += std::to_string(item.open) + "," + std::to_string(item.end) + " ";
    }
    return out + "|" + std::to_string(static_cast<int>(record.stop)) + " " +
           std::to_string(record.stopTree) + " " + std::to_string(record.stopOffset);
  };
  for (const Case& c : cases) {
    CGrammar_Record validated;
    CGrammar_Record alone;
    // The two results are compared with each other, not with a fixed text. The order in which the
    // arguments are evaluated does not matter: each call writes the file again and has its own
    // manager and record.
    EXPECT_EQ(read(c, true, validated), read(c, false, alone)) << c.what;
  }
}

}  // namespace
}  // namespace Tarv
