// SPDX-License-Identifier: MIT
// Runs of the built program in which the files around Tarv misbehave: descriptors closed,
// the console's own file named as output or log, inputs replaced while they are read, files
// that never end, outputs that cannot take the text. docs/bad-input.md lists them with the
// rows of BadInput_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;
using Testing::kClosing;
using Testing::kLine60;
using Testing::kOutOfMemory;
using Testing::kPseudoRandomLine;
using Testing::kSanitized;

namespace fs = std::filesystem;

using Testing::kBanner;
// The text that the default `Template` body gives with `Grammar("there")`. <who> has a single
// expansion there, so no random choice can alter these bytes.
const std::string kText = "Hi there!\n";

// Both arguments go in unescaped. A body that uses a token other than <who> needs a grammar to
// match, since `Grammar` defines that one token.
std::string Template(const std::string& grammar, const std::string& body = "Hi <who>!\n") {
  return "<template><head><tarv_version>1</tarv_version><grammar_file>" + grammar +
         "</grammar_file></head><body>" + body + "</body></template>";
}

// `extra` lands inside <who>, after its item, so a caller can plant markup there that upsets
// validation while the expansion itself stays well formed. With "<head>" the grammar holds two
// opening head tags.
std::string Grammar(const std::string& expansion, const std::string& extra = "") {
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist><item><who>"
         "</item></tokenlist><expansionlist><who><item>" +
         expansion + "</item>" + extra + "</who></expansionlist></body></grammar>";
}

// Expected start of the console for a run with /p and without /s, as the pseudo-random line is
// built in. An empty `outputName` leaves both blanks standing, as in "->  <-", which is what a run
// without /o shows.
std::string Header(const std::string& templateName, const std::string& outputName) {
  return kBanner + "*-> Template File  -> " + templateName + " <-\n*-> Output File    -> " +
         outputName + " <-\n" + kLine60 + kPseudoRandomLine;
}

// Findings end in \r\n while the program's other lines end in \n, and the comparisons are byte for
// byte. The order of `tags` is the order in which the lines are expected.
std::string TagsFound(const std::string& prefix, const std::vector<std::string>& tags) {
  std::string lines;
  for (const std::string& tag : tags) lines += prefix + tag + " Tag Found\r\n";
  return lines;
}

const std::string kTemplateFound =
    TagsFound("*Validate Template*->",
              {"<template>", "</template>", "<head>", "</head>", "<tarv_version>",
               "</tarv_version>", "<grammar_file>", "</grammar_file>", "<body>", "</body>"});
const std::string kGrammarFound = TagsFound(
    "*Validate Grammar*->",
    {"<grammar>", "</grammar>", "<head>", "</head>", "<tarv_version>", "</tarv_version>", "<body>",
     "</body>", "<tokenlist>", "</tokenlist>", "<expansionlist>", "</expansionlist>"});

// Ends with the rule line, so text that goes to the console can be appended straight after it.
std::string Written(const std::string& output) {
  return "*-> Text generated Successfully.\n*-> Text written to -> " + output + " <-\n" + kLine60;
}

// The whole console of a good run of t.tpl and g.grammar, the findings on the console.
std::string GoodConsole(const std::string& outputName, const std::string& text) {
  // Findings stand between the header and each loaded line because no separate log takes them. The
  // text comes after the rule line, so this fits runs whose text and findings both end up on the
  // console.
  return Header("t.tpl", outputName) + kTemplateFound +
         "*-> Template File Loaded Successfully -> t.tpl <-\n" + kGrammarFound +
         "*-> Grammar File Loaded Successfully -> g.grammar <-\n" + Written(outputName) + text +
         kClosing;
}

// Every regular file under `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      // The key is the bare file name, so two files of the same name in different folders would
      // share one entry. Keep names unique in tests that compare snapshots.
      files[entry.path().filename().string()] = CTest_Files::Read(entry.path().string());
    }
  }
  return files;
}

struct CGoodFiles {
  CGoodFiles() {
    files.Write("t.tpl", Template("g.grammar"));
    files.Write("g.grammar", Grammar("there"));
  }
  CTest_Files files;
};

TEST(HostileInputTest, ClosedStandardDescriptorsNeverLetAFileTakeTheConsolesPlace) {
  // With {1} closed the very next open would get 1; with {0, 1, 2} closed the first gets 0 and a
  // second, while the first is held, gets 1. The sets differ in size, so the size is enough to
  // label a failure.
  for (const std::vector<int>& closed : std::vector<std::vector<int>>{{1}, {0, 1, 2}, {1, 2}}) {
    const CGoodFiles good;
    CTarv_Process run(good.files.Dir());
    run.Args({"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"}).Close(closed);
    ASSERT_TRUE(run.Run()) << closed.size();
    EXPECT_EQ(CTest_Files::Read(good.files.Path("out.txt")), kText) << closed.size();
    EXPECT_EQ(CTest_Files::Read(good.files.Path("log.txt")), kTemplateFound + kGrammarFound)
        << closed.size();
  }
}

// A second, truncating open of the same file would drop the earlier lines, and a separately
// buffered stream could put the text out of order. The expected bytes cover both: `prior` must
// survive, and the text must stand between the rule line and the closing.
TEST(HostileInputTest, OutputOrLogOnTheConsolesOwnFileSharesItsStream) {
  struct CCase {
    std::string name;
    std::vector<std::string> args;
    std::string prior;  // already in the file that standard output appends to
    std::string expected;
  };
  const std::string prior = "an earlier line\n";
  // No /o here, so the output name is empty. Sending the log to standard output must leave the
  // findings where they stand without /l.
  const std::string plain = GoodConsole("", kText);
  const std::vector<CCase> cases = {
      {"text to /dev/stdout", {"/o", "/dev/stdout"}, "", GoodConsole("/dev/stdout", kText)},
      {"text to /proc/self/fd/1",
       {"/o", "/proc/self/fd/1"},
       "",
       GoodConsole("/proc/self/fd/1", kText)},
      {"appended after earlier lines",
       {"/o", "/dev/stdout"},
       prior,
       prior + GoodConsole("/dev/stdout", kText)},
      {"silent: the text alone", {"/s", "/o", "/dev/stdout"}, prior, prior + kText},
      // One stream, in the order written: the same bytes as findings on the console.
      {"log to /dev/stdout", {"/l", "/dev/stdout"}, "", plain},
      {"output and log to /dev/stdout",
       {"/o", "/dev/stdout", "/l", "/proc/self/fd/1"},
       "",
       GoodConsole("/dev/stdout", kText)},
  };
  for (const CCase& c : cases) {
    const CGoodFiles good;
    good.files.Write("console.txt", c.prior);
    std::vector<std::string> args = {"/p", "/t", "t.tpl"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    CTarv_Process run(good.files.Dir());
    // Standard output is attached to console.txt in append mode, which is why `prior` is expected
    // to survive. The result is therefore read from that file and not from `run.Console()`.
    run.Args(args).StdoutTo("console.txt", true);
    ASSERT_TRUE(run.Run()) << c.name;
    EXPECT_EQ(CTest_Files::Read(good.files.Path("console.txt")), c.expected) << c.name;
  }
}

// If the output or log were created before the inputs are looked up, the missing input would turn
// up as a new, empty file. The run must instead report that it cannot open the input, and leave
// nothing under that name.
TEST(HostileInputTest, InputsNamedLikeANewOutputOrLogAreMissingAndNoFileStaysBehind) {
  struct CCase {
    std::string name;
    std::string templateBytes;  // none when empty: t.tpl is then the missing input
    std::vector<std::string> channels;
    std::string lines;
    std::string log;
  };
  const std::string templateMissing =
      "*Validate Template*->Failed to Open Template File\r\n*-> Template File Failed Validation "
      "-> t.tpl <-\n";
  // The shared part stops before the line that names the grammar, which each case adds. The
  // template must have loaded first, because that is where the grammar's name comes from.
  const std::string grammarMissing = kTemplateFound +
                                     "*-> Template File Loaded Successfully -> t.tpl <-\n" +
                                     "*Validate Grammar*->Failed to Open Grammar File\r\n";
  // The log cases write "./" before the name, so comparing the spelling of two paths is not enough
  // to see that they mean the same file.
  const std::vector<CCase> cases = {
      {"template named as the output", "", {"/o", "t.tpl"}, templateMissing, ""},
      {"template named as the log", "", {"/l", "./t.tpl"}, templateMissing, ""},
      {"grammar named as the output",
       Template("new.grammar"),
       {"/o", "new.grammar"},
       grammarMissing + "*-> Grammar File Failed Validation -> new.grammar<-\n",
       ""},
      {"grammar named as the log",
       Template("new.grammar"),
       {"/o", "out.txt", "/l", "./new.grammar"},
       grammarMissing + "*-> Grammar File Failed Validation -> new.grammar<-\n",
       ""},
  };
  for (const CCase& c : cases) {
    const CTest_Files files;
    if (!c.templateBytes.empty()) files.Write("t.tpl", c.templateBytes);
    std::vector<std::string> args = {"/p", "/t", "t.tpl"};
    args.insert(args.end(), c.channels.begin(), c.channels.end());
    // The header shows the output but not the log. Only the first channel is looked at, so a case
    // with both must list /o first.
    const std::string outputName = c.channels[0] == "/o" ? c.channels[1] : "";
    const auto before = Snapshot(files.Dir());
    CTarv_Process run(files.Dir());
    run.Args(args);
    ASSERT_TRUE(run.Run()) << c.name;
    EXPECT_EQ(run.Console(), Header("t.tpl", outputName) + c.lines + kClosing) << c.name;
    auto after = Snapshot(files.Dir());
    // The last case names out.txt as a usable output, and the run may or may not have created it;
    // both are accepted. Erasing a name that is not in the map does nothing.
    after.erase("out.txt");
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST(HostileInputTest, FullFileSystemIsReportedAsAFailedWrite) {
  const CTest_Files files;
  const std::string folder = files.Path("small");
  fs::create_directory(folder);
  // Mounting needs privileges, so the user is checked first and `mount` is tried only for root.
  // Either failure skips the test.
  if (geteuid() != 0 || ::mount("tarv-test", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no small file system can be mounted here";
  }
  {
    // Filled to the last byte, so the first write of the run fails.
    const int filler = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // A write that fits in part returns a short count and the loop goes on; once no byte fits, it
    // returns -1 and the loop ends. 64k takes at most 16 blocks of 4096 bytes.
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
  }
  // The inputs lie outside the small file system, so they load normally and the failures concern
  // the output and log alone.
  files.Write("t.tpl", Template("g.grammar"));
  files.Write("g.grammar", Grammar("there"));
  CTarv_Process run(files.Dir());
  run.Args({"/p", "/t", "t.tpl", "/o", "small/out.txt", "/l", "small/log.txt"});
  // The result is kept rather than asserted here, because a failing ASSERT returns from the test
  // at once and would leave the file system mounted.
  const bool ended = run.Run();
  ::umount(folder.c_str());
  ASSERT_TRUE(ended);
  // Neither findings nor text appear on the console, since both were bound for files. Each file
  // that could not take its bytes gets a line of its own, the log's after the rule line.
  EXPECT_EQ(run.Console(), Header("t.tpl", "small/out.txt") +
                               "*-> Template File Loaded Successfully -> t.tpl <-\n"
                               "*-> Grammar File Loaded Successfully -> g.grammar <-\n"
                               "*-> Text generated Successfully.\n"
                               "*-> Failed to write the text to -> small/out.txt <-\n" +
                               kLine60 + "*-> Failed to write the log to -> small/log.txt <-\n" +
                               kClosing);
}

// Runs t.tpl with the preloaded shim that renames `replacement` over `replaced` when the
// program opens `replaced` for the `at`-th time. False when the shim never swapped.
bool RunSwapped(const CTest_Files& files, const std::vector<std::string>& args,
                const std::string& replaced, const std::string& replacement, int at,
                std::string& console) {
  CTarv_Process run(files.Dir());
  // AddressSanitizer stops a program when another library is loaded ahead of its runtime, which a
  // preloaded shim is. Turning off the link order check lets sanitized builds run with it.
  run.Args(args)
      .Env("LD_PRELOAD", TARV_SWAP_SHIM)
      .Env("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=1")
      .Env("TARV_SWAP_PATH", replaced)
      .Env("TARV_SWAP_WITH", replacement)
      .Env("TARV_SWAP_AT", std::to_string(at))
      .TimeOut(20);
  // ASSERT cannot be used in a function that returns a value. After a failure here the console is
  // still handed back for the caller's messages.
  EXPECT_TRUE(run.Run()) << (run.TimedOut() ? "timed out"
                                            : "status " + std::to_string(run.Status()));
  console = run.Console();
  // A rename takes the old name away, so `replacement` being gone shows that the swap took place.
  // The caller must have created it beforehand.
  return !fs::exists(files.Path(replacement));
}

// The grammar named on the console's grammar line.
std::string GrammarOnConsole(const std::string& console) {
  const std::string mark = "*-> Grammar File ";
  const std::size_t line = console.find(mark);
  if (line == std::string::npos) return "";
  // The search starts at the mark, whose own arrow follows a star and not a blank, so the first "
  // -> " is the one before the name. The 4 skips that arrow with its blanks.
  const std::size_t arrow = console.find(" -> ", line) + 4;
  const std::size_t end = console.find("<-", arrow);
  std::string name = console.substr(arrow, end - arrow);
  // The success line has a blank before "<-" and the failure line has none. "g.grammar " and
  // "g.grammar" thus both give "g.grammar".
  if (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

TEST(HostileInputTest, TemplateReplacedAfterItIsReadNeverLetsAnOutputEmptyItsGrammar) {
  // The replacement names the output file as its grammar, so the grammar of the template
  // that is loaded must be the one protected from /o.
  const CTest_Files files;
  files.Write("t.tpl", Template("g.grammar"));
  files.Write("g.grammar", Grammar("there"));
  files.Write("new.tpl", Template("out.txt"));
  files.Write("out.txt", Grammar("everyone"));
  const auto before = Snapshot(files.Dir());
  std::string console;
  // The swap is set for the second open of t.tpl. Its result is not checked, because the
  // expectations below hold whether or not a second open happens.
  RunSwapped(files, {"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"}, "t.tpl", "new.tpl", 2,
             console);
  // Either template may be the one loaded, so the console decides which grammar to check. If it is
  // out.txt, that file must still hold its grammar although /o names it.
  const std::string grammar = GrammarOnConsole(console);
  ASSERT_FALSE(grammar.empty()) << console;
  EXPECT_EQ(CTest_Files::Read(files.Path(grammar)), before.at(grammar)) << console;
  EXPECT_NE(console.find("*-> Grammar File Loaded Successfully -> " + grammar + " <-\n"),
            std::string::npos)
      << console;
}

TEST(HostileInputTest, GrammarReplacedAfterValidationIsNeverLoadedUnchecked) {
  // The replacement fails validation (a second <head>), yet would load.
  const CTest_Files files;
  files.Write("t.tpl", Template("g.grammar"));
  files.Write("g.grammar", Grammar("there"));
  files.Write("new.grammar", Grammar("unchecked", "<head>"));
  std::string console;
  // From the second open on, the name leads to the replacement. Loading it would give "Hi
  // unchecked!", so the expected text shows that the grammar used is the one that was validated.
  RunSwapped(files, {"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"}, "g.grammar",
             "new.grammar", 2, console);
  EXPECT_EQ(CTest_Files::Read(files.Path("out.txt")), kText) << console;
}

// Opening a FIFO for reading normally waits until a writer opens it, and no writer ever comes
// here. The time limit in `RunSwapped` turns such a wait into a failure.
TEST(HostileInputTest, InputSwappedForAFifoWhenOpenedNeverBlocks) {
  for (const std::string input : {"t.tpl", "g.grammar"}) {
    const CTest_Files files;
    files.Write("t.tpl", Template("g.grammar"));
    files.Write("g.grammar", Grammar("there"));
    ASSERT_EQ(mkfifo(files.Path("fifo").c_str(), 0600), 0);
    std::string console;
    if (!RunSwapped(files, {"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"}, input, "fifo",
                    1, console)) {
      GTEST_SKIP() << "the preloaded shim sees no open in this build";
    }
    const std::string failed = input == "t.tpl"
                                   ? "*-> Template File Failed Validation -> t.tpl <-\n"
                                   : "*-> Grammar File Failed Validation -> g.grammar<-\n";
    // The closing must follow the failure line directly, so the run has to end at the input that
    // was swapped.
    EXPECT_NE(console.find(failed + kClosing), std::string::npos) << input << console;
  }
}

// Generous limits, far above what a run of these files needs, far below what a blow-up
// takes: 200,000 KiB of address space (as `ulimit -v 200000`) and 20 CPU seconds.
constexpr rlim_t kAddressLimit = rlim_t{200'000} << 10;
constexpr rlim_t kCpuLimit = 20;

TEST(HostileInputTest, InputTooLargeForMemoryGivesTheOutOfMemoryLine) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  for (const std::string input : {"t.tpl", "g.grammar"}) {
    const CTest_Files files;
    files.Write("t.tpl", Template("g.grammar"));
    files.Write("g.grammar", Grammar("there"));
    // Sparse: the size is stated, the memory for it cannot be had.
    fs::resize_file(files.Path(input), std::uintmax_t{256} << 20);
    CTarv_Process run(files.Dir());
    // The input now states 256 MiB, 268,435,456 bytes, against a limit of 204,800,000, so a buffer
    // for the whole file cannot be had.
    run.Args({"/p", "/t", "t.tpl", "/o", "out.txt", "/l", "log.txt"})
        .Limits(kAddressLimit, kCpuLimit);
    ASSERT_TRUE(run.Run()) << input << " status " << run.Status();
    // The same console is expected for both inputs: even when the grammar is the large one, no
    // line about a loaded template comes before the out-of-memory line.
    EXPECT_EQ(run.Console(), Header("t.tpl", "out.txt") + kOutOfMemory + kClosing) << input;
  }
}

TEST(HostileInputTest, FilesThatNeverEndAreRefusedWithoutReadingThem) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  // Files under /proc state a size of 0 whatever they hold, so the size cannot tell how much there
  // is to read. pagemap has an entry for each page of address space, while status is short; both
  // must be refused alike.
  for (const std::string name : {"/proc/self/pagemap", "/proc/self/status"}) {
    const CTest_Files files;
    CTarv_Process run(files.Dir());
    run.Args({"/p", "/t", name}).Limits(kAddressLimit, kCpuLimit);
    ASSERT_TRUE(run.Run()) << name << " status " << run.Status();
    EXPECT_EQ(run.Console(), Header(name, "") +
                                 "*Validate Template*->Failed to Open Template File\r\n"
                                 "*-> Template File Failed Validation -> " +
                                 name + " <-\n" + kClosing)
        << name;
  }
}

TEST(HostileInputTest, TemplateThatGrowsWhileReadEndsTheRunAtTemplateValidation) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  const CTest_Files files;
  const std::string name = files.Write("t.tpl", std::string(1 << 20, 'x'));
  // Grows as fast as the disk takes it until the run is over, or 4 GiB at most.
  std::atomic<bool> done = false;
  // The thread uses `name`, `done` and the loop's own chunk, so it must be joined before the first
  // two go out of scope. 4096 chunks of 1 MiB make the 4 GiB.
  std::thread writer([&] {
    const int file = ::open(name.c_str(), O_WRONLY | O_APPEND);
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 4096 && !done; ++i) {
      if (::write(file, chunk.data(), chunk.size()) < 0) break;
    }
    ::close(file);
  });
  CTarv_Process run(files.Dir());
  run.Args({"/p", "/t", "t.tpl"}).Limits(kAddressLimit, kCpuLimit);
  const bool ended = run.Run();
  // Set before the join, or the writer would carry on to its full size. The join comes before the
  // ASSERT because leaving the test with a joinable thread terminates the process.
  done = true;
  writer.join();
  ASSERT_TRUE(ended) << "status " << run.Status();
  // Refused as a file that cannot be opened, or read as the bytes it held: no tag either way.
  EXPECT_TRUE(
      run.Console().ends_with("*-> Template File Failed Validation -> t.tpl <-\n" + kClosing))
      << run.Console().substr(0, 2000);
}

}  // namespace
}  // namespace Tarv
