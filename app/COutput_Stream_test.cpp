// SPDX-License-Identifier: MIT
// A text of several pieces goes into its /o file as it is made: the file and the lines are
// those of the text written whole, on the console or to a file shared with the log.
#include "app/COutput_Stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

const std::string kGenerated = "*-> Text generated Successfully.\n";
const std::string kFailed = "*-> Text Generation Error. Template or Grammar may be buggy.\n";

std::string Template(const std::string& body) {
  return "<template><head><tarv_version>1</tarv_version><grammar_file>big.grammar"
         "</grammar_file></head><body>" +
         body + "</body></template>";
}

// About a megabyte a <big>, several of the generator's pieces.
std::string BigGrammar() {
  std::string sentence;
  for (int i = 0; i < 24; ++i) sentence += "<w> ";
  std::string big;
  for (int i = 0; i < 2048; ++i) big += "<para>";
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>"
         "<item><w></item><item><s></item><item><para></item><item><big></item></tokenlist>"
         "<expansionlist><w><item>a</item><item>bb</item><item>ccc</item></w>"
         "<s><item>" +
         sentence + ".\n</item><item><w>!\n</item></s><para><item>" +
         "<s><s><s><s><s><s><s><s>"
         "</item></para><big><item>" +
         big + "</item></big></expansionlist></body></grammar>";
}

struct CRun {
  int status;
  std::string console;
  std::string file;
};

CRun RunBig(const std::string& body, const std::vector<std::string>& channels,
            const std::string& file) {
  const CTest_Files files;
  files.Write("big.tpl", Template(body));
  files.Write("big.grammar", BigGrammar());
  std::vector<std::string> args = {"/p", "/t", "big.tpl"};
  args.insert(args.end(), channels.begin(), channels.end());
  CRun run;
  run.status = Testing::RunTarv(files.Dir(), args, run.console);
  if (!file.empty()) run.file = CTest_Files::Read(files.Path(file));
  return run;
}

TEST(OutputStreamTest, StreamedFileHoldsTheTextWrittenWhole) {
  const std::string body = "<named<n><big>>[<n>]<big>";
  const CRun onConsole = RunBig(body, {}, "");
  const CRun streamed = RunBig(body, {"/o", "out.txt"}, "out.txt");
  const CRun shared = RunBig(body, {"/o", "both.txt", "/l", "both.txt"}, "both.txt");
  ASSERT_EQ(onConsole.status, 0);
  ASSERT_EQ(streamed.status, 0);
  ASSERT_GT(streamed.file.size(), std::size_t{1} << 20);
  EXPECT_NE(onConsole.console.find(kGenerated + "*-> Text written to ->  <-\n" + Testing::kLine60 +
                                   streamed.file + Testing::kClosing),
            std::string::npos);
  EXPECT_TRUE(shared.file.ends_with(streamed.file));
  EXPECT_NE(streamed.console.find(kGenerated + "*-> Text written to -> out.txt <-\n"),
            std::string::npos);
}

// A text that fails after pieces of it were written leaves its file as empty as a text that
// fails before it is written.
TEST(OutputStreamTest, TextFailingAfterItsFirstPiecesLeavesTheFileEmpty) {
  const std::vector<std::string> bodies = {"<big><big><missing>", "<big><named<n><big><missing>>"};
  for (const std::string& body : bodies) {
    const CRun run = RunBig(body, {"/o", "out.txt"}, "out.txt");
    EXPECT_EQ(run.status, 0) << body;
    EXPECT_EQ(run.file, "") << body;
    EXPECT_NE(run.console.find(kFailed + Testing::kLine60), std::string::npos) << body;
  }
}

// Under a limit on file sizes the text is written whole, as before: its pieces would stop the
// run past the limit before a failed text's file is emptied again.
TEST(OutputStreamTest, UnderAFileSizeLimitAFailingTextLeavesTheFileEmpty) {
  const CTest_Files files;
  files.Write("big.tpl", Template("<big><big><missing>"));
  files.Write("big.grammar", BigGrammar());
  Testing::CTarv_Process tarv(files.Dir());
  tarv.Args({"/p", "/t", "big.tpl", "/o", "out.txt"});
  // Lowered for the child to inherit, then put back.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 500 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  tarv.Run();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(tarv.Status(), 0);
  EXPECT_EQ(CTest_Files::Read(files.Path("out.txt")), "");
  EXPECT_NE(tarv.Console().find(kFailed), std::string::npos) << tarv.Console();
}

// The fault build writes 16 bytes a call; the Nth call fails, in the first piece, in a later
// one or in the rest written at the end: the file keeps what came before, the console
// says so, as for a text written whole, and no byte of the text goes to the console.
TEST(OutputStreamTest, WriteFailingInAnyPieceKeepsWhatCameBefore) {
  const std::string body = "<big><big>";
  const std::string whole = RunBig(body, {"/o", "out.txt"}, "out.txt").file;
  constexpr std::size_t kWriteBytes = 16;
  const std::size_t writes = (whole.size() + kWriteBytes - 1) / kWriteBytes;
  for (const std::size_t n : {std::size_t{100}, writes / 2, writes - 2, writes}) {
    const CTest_Files files;
    files.Write("big.tpl", Template(body));
    files.Write("big.grammar", BigGrammar());
    Testing::CTarv_Process process(files.Dir());
    process.Program(TARV_FAULTS_EXE)
        .Args({"/p", "/t", "big.tpl", "/o", "out.txt"})
        .Env("TARV_FAIL_WRITE", std::to_string(n))
        .TimeOut(60);
    EXPECT_TRUE(process.Run()) << n;
    EXPECT_EQ(CTest_Files::Read(files.Path("out.txt")), whole.substr(0, (n - 1) * kWriteBytes))
        << n;
    EXPECT_NE(
        process.Console().find(kGenerated + "*-> Failed to write the text to -> out.txt <-\n" +
                               Testing::kLine60 + Testing::kClosing),
        std::string::npos)
        << n;
    EXPECT_LT(process.Console().size(), std::size_t{4096}) << n;
  }
}

}  // namespace
}  // namespace Tarv
