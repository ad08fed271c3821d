// SPDX-License-Identifier: MIT
// The tarv-gen program as scripts use it: its bytes on standard output, its words on
// standard error and its exit status, and its texts against the tarv program's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tarv/tarv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Faketime.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;
using Testing::Replaced;

const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>crew.grammar</grammar_file>"
    "</head>\n<body><named<pilot><name>> flies the <ship>; <name> keeps <pilot> company."
    "</body></template>\n";
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
    "<tokenlist><item><name></item><item><ship></item><item><colour></item></tokenlist>\n"
    "<expansionlist>\n"
    "<name><item>Ada</item><item>Bo</item><item>Cai</item><item>Dina</item><item>Eli</item>"
    "<item>Fen</item></name>\n"
    "<ship><item><colour> kite</item><item>old tug</item><item><colour> <colour> barge</item>"
    "</ship>\n"
    "<colour><item>red</item><item>grey</item><item>green</item><item>gold</item></colour>\n"
    "</expansionlist></body></grammar>\n";

struct CRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `command` with a shell in the test's folder, where $GEN and $TARV name the two
// programs, standard input from /dev/null unless the command says otherwise.
CRun Shell(const CTest_Files& files, const std::string& command) {
  const std::string script = "cd '" + files.Dir().string() + "' && GEN='" TARV_GEN "' TARV='" +
                             TARV_PROGRAM + "' LINT='" TARV_LINT "' && { " + command +
                             "; } >stdout.bin 2>stderr.txt" + " </dev/null";
  const int raw = std::system(script.c_str());
  CRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = CTest_Files::Read(files.Path("stdout.bin"));
  run.err = CTest_Files::Read(files.Path("stderr.txt"));
  return run;
}

CRun Gen(const CTest_Files& files, const std::string& args) {
  return Shell(files, "\"$GEN\" " + args);
}

void WriteCrew(const CTest_Files& files) {
  files.Write("crew.tpl", kTemplate);
  files.Write("crew.grammar", kGrammar);
}

using Testing::FaketimeAt;

TEST(GenProgram, TextIOfSeedSIsTarvsTextAtTheClockTheSeedRuleGives) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "faketime's preloaded clock hangs a sanitized tarv";
#endif
  const CTest_Files files;
  WriteCrew(files);
  // 4294967000 + m(1), + m(2) and + m(999999) wrap past 2^32.
  for (const std::uint32_t seed : {0U, 42U, 1234567U, 4294967000U}) {
    for (const std::uint32_t index : {0U, 1U, 2U, 999999U}) {
      const std::uint32_t clock = EffectiveSeed(seed, index);
      // A run that wrote nothing must not leave the text of the clock before it behind.
      std::filesystem::remove(files.Path("tarv.txt"));
      const CRun tarv = Shell(files, FaketimeAt(clock) + " \"$TARV\" /s /t crew.tpl /o tarv.txt");
      ASSERT_EQ(tarv.status, 0) << "tarv at clock " << clock << ": " << tarv.err;
      const std::string expected = CTest_Files::Read(files.Path("tarv.txt"));
      ASSERT_FALSE(expected.empty()) << "no text at clock " << clock << tarv.err;
      const CRun gen =
          Gen(files, "--seed=" + std::to_string(seed) + " --first=" + std::to_string(index) +
                         " --separator= crew.tpl");
      EXPECT_EQ(gen.status, 0) << gen.err;
      EXPECT_EQ(gen.out, expected) << "seed " << seed << " index " << index;
    }
  }
}

TEST(GenProgram, SeedOneTwoThreeFourFiveSixSevenIsThePseudoRandomMode) {
  const CTest_Files files;
  WriteCrew(files);
  Shell(files, "\"$TARV\" /p /s /t crew.tpl /o tarv.txt");
  EXPECT_EQ(Gen(files, "--seed=1234567 crew.tpl").out,
            CTest_Files::Read(files.Path("tarv.txt")) + "\n");
}

// Seeds are a promise across versions and platforms: these texts never change.
TEST(GenProgram, GivesThePinnedTexts) {
  const CTest_Files files;
  WriteCrew(files);
  struct CCase {
    std::uint32_t seed;
    std::uint32_t index;
    const char* text;
  };
  const CCase cases[] = {
      {0U, 0, "Cai flies the green kite; Bo keeps Cai company."},
      {0U, 1, "Dina flies the red kite; Dina keeps Dina company."},
      {0U, 2, "Bo flies the green green barge; Fen keeps Bo company."},
      {0U, 999999, "Bo flies the old tug; Bo keeps Bo company."},
      {42U, 0, "Bo flies the old tug; Bo keeps Bo company."},
      {42U, 1, "Cai flies the old tug; Dina keeps Cai company."},
      {42U, 2, "Bo flies the green kite; Fen keeps Bo company."},
      {42U, 999999, "Ada flies the red grey barge; Dina keeps Ada company."},
      {4294967295U, 0, "Fen flies the green kite; Fen keeps Fen company."},
      {4294967295U, 1, "Ada flies the red kite; Cai keeps Ada company."},
      {4294967295U, 2, "Eli flies the green kite; Dina keeps Eli company."},
      {4294967295U, 999999, "Dina flies the grey gold barge; Eli keeps Dina company."},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(Gen(files, "--seed=" + std::to_string(c.seed) +
                             " --first=" + std::to_string(c.index) + " crew.tpl")
                  .out,
              std::string(c.text) + "\n")
        << "seed " << c.seed << " index " << c.index;
  }
}

TEST(GenProgram, TraceGivesEachRecordTheExpansionsThatMadeItsText) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun run = Gen(files, "--seed=0 --jsonl --trace crew.tpl");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "{\"index\":0,\"seed\":0,\"text\":\"Cai flies the green kite; Bo keeps Cai company.\","
            "\"trace\":["
            "{\"begin\":0,\"end\":3,\"token\":\"<name>\",\"item\":2,\"line\":4,\"column\":38,"
            "\"depth\":0,\"named\":\"<pilot>\",\"template_line\":2,\"template_column\":7},"
            "{\"begin\":14,\"end\":24,\"token\":\"<ship>\",\"item\":0,\"line\":5,\"column\":7,"
            "\"depth\":0,\"template_line\":2,\"template_column\":38},"
            "{\"begin\":14,\"end\":19,\"token\":\"<colour>\",\"item\":2,\"line\":6,"
            "\"column\":42,\"depth\":1},"
            "{\"begin\":26,\"end\":28,\"token\":\"<name>\",\"item\":1,\"line\":4,\"column\":23,"
            "\"depth\":0,\"template_line\":2,\"template_column\":46},"
            "{\"begin\":35,\"end\":38,\"token\":\"<pilot>\",\"depth\":0,\"repeats\":0,"
            "\"template_line\":2,\"template_column\":59}]}\n");
}

TEST(GenProgram, UsageCountsTheItemsChosenInTheTexts) {
  const CTest_Files files;
  WriteCrew(files);
  // Texts 0 to 2 of seed 0 (GivesThePinnedTexts): Cai, Bo, Dina, Dina, Bo and Fen; two
  // kites and a barge; red, and green three times.
  const CRun table = Gen(files, "--seed=0 --count=3 --usage crew.tpl");
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "");
  EXPECT_EQ(table.out,
            "TOKEN     ITEM       COUNT  PLACE\n"
            "<name>       0           0  crew.grammar:4:7\n"
            "<name>       1           2  crew.grammar:4:23\n"
            "<name>       2           1  crew.grammar:4:38\n"
            "<name>       3           2  crew.grammar:4:54\n"
            "<name>       4           0  crew.grammar:4:71\n"
            "<name>       5           1  crew.grammar:4:87\n"
            "<ship>       0           2  crew.grammar:5:7\n"
            "<ship>       1           0  crew.grammar:5:33\n"
            "<ship>       2           1  crew.grammar:5:53\n"
            "<colour>     0           1  crew.grammar:6:9\n"
            "<colour>     1           0  crew.grammar:6:25\n"
            "<colour>     2           3  crew.grammar:6:42\n"
            "<colour>     3           0  crew.grammar:6:60\n");
  const CRun lines = Gen(files, "--seed=0 --count=3 --usage --jsonl crew.tpl");
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.out.substr(0, lines.out.find('\n') + 1),
            "{\"token\":\"<name>\",\"item\":0,\"line\":4,\"column\":7,\"count\":0}\n");
  EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 13);
  // Texts that fail are counted up to their failure, which is reported after the counts.
  const CRun failing = Gen(files, "--seed=3 --count=200 --usage --max-bytes=40 crew.tpl");
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.out.rfind("TOKEN ", 0), 0U);
  EXPECT_NE(failing.err.find("generation-failed"), std::string::npos) << failing.err;
  EXPECT_NE(failing.err.find(" of 200 texts failed to generate"), std::string::npos);
}

// A body that ends in a line end, as the README has authors write it, gives one name per
// line; --separator='\n' keeps a newline after every text, and the other endings are as
// they were.
TEST(GenProgram, OneTextPerLineUnlessAnotherEndingIsAsked) {
  const CTest_Files files;
  WriteCrew(files);
  files.Write("names.tpl", Replaced(Replaced(kTemplate, "crew.grammar", "names.grammar"),
                                    "<body><named<pilot><name>> flies the <ship>; <name> keeps "
                                    "<pilot> company.</body>",
                                    "<body><name>\n</body>"));
  files.Write("names.grammar", Replaced(kGrammar, "<item>Eli</item>", "<item>Eli\n</item>"));
  const std::string texts = Gen(files, "--seed=3 --count=40 --separator=, names.tpl").out;
  ASSERT_NE(texts.find("Eli\n\n,"), std::string::npos) << "pick a seed that draws Eli";
  const auto ending = [&](const std::string& with) {
    std::string bytes;
    for (const char c : texts) bytes += c == ',' ? with : std::string(1, c);
    return bytes;
  };
  struct CCase {
    std::string option;
    std::string ending;  // what follows each text's own "\n"
  };
  const CCase cases[] = {{"", ""},
                         {"--separator='\\n'", "\n"},
                         {"-0", std::string(1, '\0')},
                         {"--separator=', '", ", "}};
  for (const CCase& c : cases) {
    const CRun run = Gen(files, "--seed=3 --count=40 " + c.option + " names.tpl");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == ending(c.ending)) << c.option << ": " << run.out;
  }
  const CRun crew = Gen(files, "--seed=3 --count=3 crew.tpl");
  EXPECT_TRUE(crew.out == Gen(files, "--seed=3 --count=3 --separator='\\n' crew.tpl").out)
      << "a text without a line end gets one";
}

TEST(GenProgram, WritesTheSameBytesWhateverTheNumberOfJobs) {
  const CTest_Files files;
  WriteCrew(files);
  for (const std::string format :
       {"", "--jsonl", "--jsonl --trace", "-0", "--separator='\\n--\\n'"}) {
    const CRun one = Gen(files, "--seed=77 --count=2000 --jobs=1 " + format + " crew.tpl");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "") << "a good run writes nothing but the texts";
    EXPECT_GT(one.out.size(), 2000U * 30);
    for (const int jobs : {2, 8}) {
      const CRun many = Gen(files, "--seed=77 --count=2000 --jobs=" + std::to_string(jobs) + " " +
                                       format + " crew.tpl");
      EXPECT_EQ(many.status, 0);
      EXPECT_TRUE(many.out == one.out) << format << " with " << jobs << " jobs";
    }
  }
}

TEST(GenProgram, ShardsConcatenateToTheWholeRun) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun whole = Gen(files, "--seed=9 --count=1000 --jsonl crew.tpl");
  const CRun first = Gen(files, "--seed=9 --count=300 --jsonl crew.tpl");
  const CRun second = Gen(files, "--seed=9 --first=300 --count=700 --jsonl crew.tpl");
  EXPECT_TRUE(first.out + second.out == whole.out);
  // Each record names its index and effective seed.
  EXPECT_EQ(
      second.out.rfind(
          "{\"index\":300,\"seed\":" + std::to_string(EffectiveSeed(9, 300)) + ",\"text\":\"", 0),
      0U);
}

TEST(GenProgram, GnuParallelShardsConcatenateToTheWholeRun) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun whole = Gen(files, "--seed=31 --count=4000 crew.tpl");
  // Four shards of 1,000 texts: shard k writes texts 1000k .. 1000k + 999; -k keeps their
  // order whichever ends first.
  const CRun sharded = Shell(files,
                             "parallel -k --will-cite -j4 \"$GEN\" --seed=31 --jobs=1 "
                             "--first='{= $_ *= 1000 =}' --count=1000 crew.tpl ::: 0 1 2 3");
  ASSERT_EQ(sharded.status, 0) << sharded.err;
  EXPECT_EQ(sharded.out.size(), whole.out.size());
  EXPECT_TRUE(sharded.out == whole.out);
}

TEST(GenProgram, PrintSeedTellsTheSeedThatRepeatsARun) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun run = Gen(files, "--print-seed --count=50 crew.tpl");
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.err.rfind("tarv-gen: seed ", 0), 0U) << run.err;
  const std::string seed = run.err.substr(15, run.err.find('\n') - 15);
  EXPECT_EQ(Gen(files, "--seed=" + seed + " --count=50 crew.tpl").out, run.out);
}

TEST(GenProgram, ReadsTheTemplateFromStandardInput) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun piped = Shell(files, "\"$GEN\" --seed=5 --count=3 - <crew.tpl");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, Gen(files, "--seed=5 --count=3 crew.tpl").out);
}

TEST(GenProgram, FilesThatFailAreReportedWithStatusOne) {
  const CTest_Files files;
  WriteCrew(files);
  files.Write("lost.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>"
              "nowhere.grammar</grammar_file></head><body>x</body></template>\n");
  files.Write("broken.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>"
              "crew.grammar</grammar_file></head><body><name></template>\n");
  for (const std::string name : {"missing.tpl", "lost.tpl", "broken.tpl"}) {
    const CRun run = Gen(files, "--seed=1 " + name);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_NE(run.err.find(": error: "), std::string::npos) << name << ": " << run.err;
  }
  // Standard input that cannot be read: a folder.
  const CRun folder = Shell(files, "\"$GEN\" --seed=1 - <.");
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err.rfind("<stdin>: error: ", 0), 0U) << folder.err;
}

// Both companions print a broken pair's findings alike, word for word.
TEST(GenProgram, FilesThatFailAreReportedAsTarvLintReportsThem) {
  const CTest_Files files;
  WriteCrew(files);
  std::string tpl = kTemplate;
  tpl.replace(tpl.find("<ship>;"), 7, "<ship;");
  files.Write("open.tpl", tpl);
  std::string grammar = kGrammar;
  grammar.replace(grammar.find("<item>red</item>"), 16, "<item>red</item");
  files.Write("lost.grammar", grammar);
  tpl = kTemplate;
  tpl.replace(tpl.find("crew.grammar"), 12, "lost.grammar");
  files.Write("lost.tpl", tpl);
  for (const std::string name : {"open.tpl", "lost.tpl", "missing.tpl"}) {
    const CRun gen = Gen(files, "--seed=1 " + name);
    const CRun lint = Shell(files, "\"$LINT\" " + name);
    EXPECT_EQ(gen.status, 1) << name;
    EXPECT_NE(gen.err, "") << name;
    EXPECT_EQ(gen.err, lint.err) << name;
  }
}

// A grammar name is the template's bytes: what would act on a terminal is shown as \xHH.
TEST(GenProgram, AGrammarNameIsShownWithItsControlBytesEscaped) {
  const CTest_Files files;
  std::string tpl = kTemplate;
  tpl.replace(tpl.find("crew.grammar"), 12, "crew\033]0;title\007\033[2J.grammar");
  files.Write("odd.tpl", tpl);
  const CRun run = Gen(files, "--seed=1 odd.tpl");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find_first_of("\033\007"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("crew\\x1B]0;title\\x07\\x1B[2J.grammar"), std::string::npos) << run.err;
}

TEST(GenProgram, ATextThatFailsEndsTheRunAfterTheTextsBeforeIt) {
  const CTest_Files files;
  WriteCrew(files);
  // With at most 40 bytes a text, the first longer one fails.
  const CRun all = Gen(files, "--seed=3 --count=200 -0 crew.tpl");
  std::uint32_t failing = 0;
  std::string before;
  for (std::size_t at = 0;; ++failing) {
    const std::size_t end = all.out.find('\0', at);
    ASSERT_NE(end, std::string::npos) << "no text passes 40 bytes";
    if (end - at > 40) break;
    before.append(all.out, at, end - at + 1);
    at = end + 1;
  }
  for (const std::string jobs : {"1", "4"}) {
    const CRun run =
        Gen(files, "--seed=3 --count=200 -0 --max-bytes=40 --jobs=" + jobs + " crew.tpl");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out == before) << jobs << " jobs";
    EXPECT_NE(run.err.find("text " + std::to_string(failing) + " of seed 3"), std::string::npos)
        << run.err;
  }
}

// One text into a file of standard output's own is written as it is made: a large one that
// fails after its first pieces is cut off the file again, which holds what it held before;
// where a cut could take another writer's bytes (appending, standard error in the same
// file), the text is written only once made, as to a pipe.
TEST(GenProgram, ALargeTextThatFailsLeavesNoPartOfItInTheFile) {
  const CTest_Files files;
  std::string body;
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    body += "<line>";
    text += std::string(999, 'x') + "\n";
  }
  files.Write("big.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>big.grammar"
              "</grammar_file></head><body>" +
                  body + "</body></template>\n");
  files.Write("big.grammar",
              "<grammar><head><tarv_version>1</tarv_version></head><body>"
              "<tokenlist><item><line></item></tokenlist><expansionlist><line><item>" +
                  std::string(999, 'x') + "\n</item></line></expansionlist></body></grammar>\n");
  const CRun piped = Shell(files, "\"$GEN\" big.tpl | cat");
  const CRun whole = Gen(files, "big.tpl");
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(whole.out == text && piped.out == text) << "the text, streamed or not";
  struct CCase {
    const char* command;
    const char* file;  // where the text would go
    const char* kept;  // what the file holds after the failed text
  } cases[] = {
      {"\"$GEN\" --max-bytes=1000000 big.tpl", "stdout.bin", ""},
      {"printf 'kept\\n'; \"$GEN\" --max-bytes=1000000 big.tpl", "stdout.bin", "kept\n"},
      {"printf 'kept\\n' >out.txt; \"$GEN\" --max-bytes=1000000 big.tpl >>out.txt", "out.txt",
       "kept\n"},
      {"printf 'kept\\n' >rw.txt; \"$GEN\" --max-bytes=1000000 big.tpl 1<>rw.txt", "rw.txt",
       "kept\n"},
      {"printf 'kept\\n' >ro.txt; \"$GEN\" --max-bytes=10 big.tpl 1<ro.txt", "ro.txt", "kept\n"},
      // Past a limit on file sizes the run would end before the cut.
      {"ulimit -f 500; \"$GEN\" --max-bytes=1000000 big.tpl", "stdout.bin", ""},
  };
  for (const CCase& c : cases) {
    const CRun run = Shell(files, c.command);
    EXPECT_EQ(run.status, 1) << c.command;
    EXPECT_EQ(CTest_Files::Read(files.Path(c.file)), c.kept) << c.command;
    EXPECT_NE(run.err.find("failed to generate"), std::string::npos) << run.err;
  }
  const CRun shared = Shell(files, "\"$GEN\" --max-bytes=1000000 big.tpl >both.txt 2>&1");
  const std::string both = CTest_Files::Read(files.Path("both.txt"));
  EXPECT_EQ(shared.status, 1);
  EXPECT_TRUE(both.find("failed to generate") != std::string::npos &&
              both.find("xxx") == std::string::npos)
      << both.substr(0, 300);
}

// The findings that explain a failed text name every warning of the pair: past 200 a file's
// are counted instead, as tarv-lint counts them.
TEST(GenProgram, AFailedTextShowsTwoHundredWarningsOfAFileAndCountsTheRest) {
  const CTest_Files files;
  // 1,000 recursions that grow, each warned of, since each may explain a text that fails.
  std::string listed = "<item><start></item>";
  std::string start;
  std::string sections;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "<g" + std::to_string(i) + ">";
    listed += "<item>" + name + "</item>";
    start += name;
    sections +=
        name + "<item>" + name + name + "</item><item>x</item></g" + std::to_string(i) + ">\n";
  }
  files.Write("crew.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>crew.grammar"
              "</grammar_file></head><body><start></body></template>\n");
  files.Write("crew.grammar",
              "<grammar><head><tarv_version>1</tarv_version></head><body>\n<tokenlist>" + listed +
                  "</tokenlist>\n<expansionlist>\n<start><item>" + start + "</item></start>\n" +
                  sections + "</expansionlist></body></grammar>\n");
  const CRun run = Gen(files, "--seed=1 --max-bytes=1 crew.tpl");
  EXPECT_EQ(run.status, 1);
  std::size_t growing = 0;
  for (std::size_t at = run.err.find("[growing-recursion]"); at != std::string::npos;
       at = run.err.find("[growing-recursion]", at + 1)) {
    ++growing;
  }
  EXPECT_EQ(growing, 200U) << run.err.substr(0, 3000);
  const std::string last =
      "\ntarv-gen: 800 more warnings in crew.grammar not shown; tarv-lint "
      "--max-findings=0 shows them all\n";
  ASSERT_GT(run.err.size(), last.size());
  EXPECT_EQ(run.err.substr(run.err.size() - last.size()), last);
}

TEST(GenProgram, OutputThatCannotBeWrittenGivesStatusThree) {
  const CTest_Files files;
  WriteCrew(files);
  const CRun full = Gen(files, "--seed=1 --count=1000 crew.tpl >/dev/full");
  EXPECT_EQ(full.status, 3);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  // A reader that goes away while SIGPIPE is ignored: the write fails with EPIPE.
  const CRun closed = Shell(files,
                            "trap '' PIPE; { \"$GEN\" --seed=1 --count=100000 crew.tpl; "
                            "echo $? >status.txt; } | head -c 10 >/dev/null");
  EXPECT_EQ(CTest_Files::Read(files.Path("status.txt")), "3\n") << closed.err;
}

// --help and --version say nothing when standard output is full or closed, so they fail as
// a run whose texts cannot be written does, and as tarv-lint's do.
TEST(GenProgram, HelpAndVersionThatCannotBeWrittenGiveStatusThree) {
  const CTest_Files files;
  for (const std::string program : {"\"$GEN\"", "\"$LINT\""}) {
    for (const std::string args : {"--help >/dev/full", "--version >/dev/full", "--help >&-",
                                   "--version >&-", "--help", "--version"}) {
      const bool written = args.find('>') == std::string::npos;
      EXPECT_EQ(Shell(files, program + " " + args).status, written ? 0 : 3)
          << program << " " << args;
    }
  }
}

// Memory that runs out is one line and status 4 in both companions, wherever it runs out
// (here reading a template or a grammar of 256 MiB under `ulimit -v 200000`).
TEST(GenProgram, ResourcesThatRunOutAreOneLineAndStatusFour) {
  if (Testing::kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  struct CCase {
    std::string name;
    std::string command;
    std::string sparse;  // the file made too large for the memory left
  };
  const CCase cases[] = {
      {"tarv-gen", TARV_GEN "' --seed=1 crew.tpl", "crew.tpl"},
      {"tarv-gen", TARV_GEN "' --seed=1 crew.tpl", "crew.grammar"},
      {"tarv-lint", TARV_LINT "' crew.tpl", "crew.tpl"},
      {"tarv-lint", TARV_LINT "' crew.tpl", "crew.grammar"},
  };
  for (const CCase& c : cases) {
    const CTest_Files files;
    WriteCrew(files);
    // Sparse: the size is stated, the memory for it cannot be had.
    if (!c.sparse.empty()) {
      std::filesystem::resize_file(files.Path(c.sparse), std::uintmax_t{256} << 20);
    }
    Testing::CTarv_Process run(files.Dir());
    run.Program("/bin/sh")
        .Args({"-c", "exec '" + c.command + " 2>&1"})
        .Limits(rlim_t{200'000} << 10, 20);
    run.Run();
    EXPECT_EQ(run.Status(), 4) << c.name << " " << c.sparse << ": " << run.Console();
    EXPECT_EQ(run.Console(), c.name + ": error: out of memory\n") << c.sparse;
  }
}

TEST(GenProgram, ThreadsThatCannotStartLeaveTheTextsToThoseThatDid) {
  if (Testing::kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  const CTest_Files files;
  WriteCrew(files);
  const CRun one = Gen(files, "--seed=1 --count=2000 crew.tpl");
  ASSERT_EQ(one.status, 0);
  // 1,024 threads' stacks of 8 MiB each cannot all be had in 200,000 KiB.
  Testing::CTarv_Process run(files.Dir());
  run.Program("/bin/sh")
      .Args({"-c", "exec '" TARV_GEN "' --seed=1 --count=2000 --jobs=1024 crew.tpl >many.txt "
                   "2>many.err"})
      .Limits(rlim_t{200'000} << 10, 20);
  run.Run();
  const std::string said = CTest_Files::Read(files.Path("many.err"));
  EXPECT_EQ(run.Status(), 0) << said;
  EXPECT_EQ(CTest_Files::Read(files.Path("many.txt")), one.out);
  EXPECT_NE(said.find(" of 1024 threads could not start; the texts are made by the "),
            std::string::npos)
      << said;
}

TEST(GenProgram, ABadCommandLineGivesStatusTwoAndWritesNoText) {
  const CTest_Files files;
  WriteCrew(files);
  for (const std::string args : {"", "--count=x crew.tpl", "--first=2147483647 --count=2 crew.tpl",
                                 "--seed=4294967296 crew.tpl"}) {
    const CRun run = Gen(files, args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
}

TEST(GenProgram, WatchWritesTheTextsAgainAfterASave) {
  const CTest_Files files;
  WriteCrew(files);
  std::string grammar = kGrammar;
  grammar.replace(grammar.find("old tug"), 7, "new tug");
  files.Write("edited.grammar", grammar);
  // The edit is saved as editors often do: a new file renamed over the old one.
  const CRun run =
      Shell(files,
            "\"$GEN\" --watch --seed=42 crew.tpl >watch.txt & pid=$!; "
            "n=0; until [ -s watch.txt ] || [ $n -ge 100 ]; do sleep 0.1; n=$((n+1)); done; "
            "mv edited.grammar crew.grammar; "
            "n=0; until [ \"$(wc -l <watch.txt)\" -ge 2 ] || [ $n -ge 100 ]; do sleep 0.1; "
            "n=$((n+1)); done; "
            "kill $pid; wait $pid; cat watch.txt");
  EXPECT_EQ(run.out,
            "Bo flies the old tug; Bo keeps Bo company.\n"
            "Bo flies the new tug; Bo keeps Bo company.\n")
      << run.err;
}

TEST(GenProgram, WatchWaitsForAGrammarFolderThatIsNotThereYet) {
  const CTest_Files files;
  std::string crew = kTemplate;
  crew.replace(crew.find("crew.grammar"), 12, "grammars/crew.grammar");
  files.Write("crew.tpl", crew);
  std::filesystem::create_directory(files.Path("ready"));
  files.Write("ready/crew.grammar", kGrammar);
  // The findings come first; then the folder appears, whole, by a rename.
  const CRun run =
      Shell(files,
            "\"$GEN\" --watch --seed=42 crew.tpl >watch.txt 2>watch-err.txt & pid=$!; "
            "n=0; until [ -s watch-err.txt ] || [ $n -ge 100 ]; do sleep 0.1; n=$((n+1)); done; "
            "mv ready grammars; "
            "n=0; until [ -s watch.txt ] || [ $n -ge 100 ]; do sleep 0.1; n=$((n+1)); done; "
            "kill $pid; wait $pid; cat watch.txt; cat watch-err.txt >&2");
  EXPECT_EQ(run.out, "Bo flies the old tug; Bo keeps Bo company.\n") << run.err;
  EXPECT_NE(run.err.find("grammars/crew.grammar"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("cannot watch"), std::string::npos) << run.err;
}

// A shell function for the watch tests: `upto CONDITION` waits until the condition holds,
// for at most a minute, so a slow machine is waited for and a missed save ends the test.
const std::string kUpto =
    "upto() { n=0; until eval \"$1\"; do [ $n -ge 600 ] && return 1; sleep 0.1; n=$((n+1)); "
    "done; }; ";

// The grammar with the tug renamed, so that the texts tell which save they come from.
std::string GrammarWithTug(const std::string& tug) {
  std::string grammar = kGrammar;
  return grammar.replace(grammar.find("old tug"), 7, tug);
}

// Runs `--watch --seed=42 FILE` in the test's folder, does `edit` once the first texts are
// out, waits for the line `last` and stops the watch; its standard output is the result's.
CRun WatchWhile(const CTest_Files& files, const std::string& file, const std::string& edit,
                const std::string& last) {
  return Shell(files, kUpto + "\"$GEN\" --watch --seed=42 " + file +
                          " >watch.txt 2>watch-err.txt & pid=$!; upto '[ -s watch.txt ]'; " + edit +
                          "; upto 'tail -n 1 watch.txt | grep -qF \"" + last +
                          "\"'; kill $pid; wait $pid; cat watch.txt; cat watch-err.txt >&2");
}

TEST(GenProgram, WatchReloadsWhenTheQueueOfChangesOverflows) {
  const std::string limit = CTest_Files::Read("/proc/sys/fs/inotify/max_queued_events");
  if (limit.empty() || std::stol(limit) > 200000) GTEST_SKIP() << "the queue holds " << limit;
  const CTest_Files files;
  WriteCrew(files);
  files.Write("edited.grammar", GrammarWithTug("new tug"));
  // Stopped, the watch reads nothing, so the new files fill its queue for sure and the
  // save after them is lost from it.
  const CRun run = WatchWhile(files, "crew.tpl",
                              "kill -STOP $pid; m=$(cat "
                              "/proc/sys/fs/inotify/max_queued_events); "
                              "seq -f 'f%.0f' $((m + 1000)) | xargs touch; "
                              "mv edited.grammar crew.grammar; kill -CONT $pid",
                              "new tug");
  EXPECT_EQ(run.out,
            "Bo flies the old tug; Bo keeps Bo company.\n"
            "Bo flies the new tug; Bo keeps Bo company.\n")
      << run.err;
}

TEST(GenProgram, WatchFollowsAFolderPutInPlaceOfTheWatchedOne) {
  const CTest_Files files;
  std::string crew = kTemplate;
  crew.replace(crew.find("crew.grammar"), 12, "crew/crew.grammar");
  std::filesystem::create_directory(files.Path("crew"));
  files.Write("crew/crew.tpl", crew);
  files.Write("crew/crew.grammar", kGrammar);
  std::filesystem::create_directory(files.Path("next"));
  files.Write("next/crew.tpl", crew);
  files.Write("next/crew.grammar", GrammarWithTug("new tug"));
  const CRun run = WatchWhile(files, "crew/crew.tpl", "mv crew old-crew; mv next crew", "new tug");
  EXPECT_EQ(run.out,
            "Bo flies the old tug; Bo keeps Bo company.\n"
            "Bo flies the new tug; Bo keeps Bo company.\n")
      << run.err;
}

TEST(GenProgram, WatchSeesASymlinkedTemplateAndTheFileItPointsTo) {
  struct CCase {
    const char* name;
    const char* edit;  // in a folder where crew.tpl links to real/crew.tpl
  };
  const CCase cases[] = {
      {"the file it points to saved", "mv real/edited.tpl real/crew.tpl"},
      {"the link pointed elsewhere", "ln -sfn real/edited.tpl crew.tpl"},
  };
  for (const CCase& c : cases) {
    const CTest_Files files;
    std::filesystem::create_directory(files.Path("real"));
    files.Write("crew.grammar", kGrammar);
    files.Write("real/crew.tpl", kTemplate);
    std::string edited = kTemplate;
    files.Write("real/edited.tpl", edited.replace(edited.find("flies"), 5, "sails"));
    std::filesystem::create_symlink("real/crew.tpl", files.Path("crew.tpl"));
    const CRun run = WatchWhile(files, "crew.tpl", c.edit, "sails");
    EXPECT_EQ(run.out,
              "Bo flies the old tug; Bo keeps Bo company.\n"
              "Bo sails the old tug; Bo keeps Bo company.\n")
        << c.name << "\n"
        << run.err;
  }
}

TEST(GenProgram, WatchWritesTheTextsOfTheLastOfAStormOfSaves) {
  const CTest_Files files;
  // A grammar long to read (a few tenths of a second), so that the last save comes while
  // the watch is reading the files after the others.
  std::string grammar = kGrammar;
  std::string spare = "<spare>";
  for (int i = 0; i < 800000; ++i) spare += "<item>spare <colour></item>";
  grammar.insert(grammar.find("</expansionlist>"), spare + "</spare>\n");
  grammar.insert(grammar.find("</tokenlist>"), "<item><spare></item>");
  files.Write("crew.grammar", grammar);
  files.Write("crew.tpl", kTemplate);
  for (int i = 1; i <= 200; ++i) {
    std::string crew = kTemplate;
    files.Write("save" + std::to_string(i) + ".tpl",
                crew.replace(crew.find("company."), 8, "company " + std::to_string(i) + "."));
  }
  // Saves in place and by rename, the last a little after the others.
  const CRun run = WatchWhile(files, "crew.tpl",
                              "for i in $(seq 200); do [ $i = 200 ] && sleep 0.15; "
                              "if [ $((i % 2)) = 0 ]; then cat save$i.tpl >crew.tpl; "
                              "else mv save$i.tpl crew.tpl; fi; done",
                              "company 200.");
  EXPECT_TRUE(run.out.starts_with("Bo flies the old tug; Bo keeps Bo company.\n")) << run.out;
  EXPECT_TRUE(run.out.ends_with("Bo flies the old tug; Bo keeps Bo company 200.\n"))
      << run.out << run.err;
}

}  // namespace
}  // namespace Tarv
