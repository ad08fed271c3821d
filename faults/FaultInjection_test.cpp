// SPDX-License-Identifier: MIT
// Every allocation and every write(2) to an output or log file of a whole tarv run is made
// to fail in turn, N = 1, 2, ... until a run ends before its Nth, on a few fixtures. Each
// failing run must end as Tarv promises: its own line for the failure and the closing block,
// status 0, no input changed; or, when memory runs out before the console exists, status 0,
// nothing written and no file made. Under the sanitizer build a leak or a crash on any of
// these paths fails the run too.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;
using Testing::kClosing;
using Testing::kOutOfMemory;

namespace fs = std::filesystem;

const std::string kNoGrammarMade = "*-> Grammar File load Failed -> g.grammar<-\n";
// Longer than a string keeps without allocating, so that reading the command line
// allocates too.
const std::string kTemplateName = "letter-to-an-old-friend.tpl";
const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>g.grammar</grammar_file>"
    "</head><body>Dear <who>,\n<named<pal><who>> and <pal> send <what>.</body></template>";
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist><item><who></item>"
    "<item><what></item></tokenlist><expansionlist><who><item>Ann</item><item>Bo <who></item>"
    "</who><what><item>word</item><item>a <what> and a <what></item></what></expansionlist>"
    "</body></grammar>";
// Fails validation with a finding per tag.
const std::string kGrammarWithFindings = kGrammar + kGrammar;

struct CFixture {
  std::string name;
  std::string grammar;
  std::vector<std::string> channels;
  std::string output;  // the /o file, or ""
  std::string log;     // the /l file, or ""
};

const std::vector<CFixture> kFixtures = {
    {"good files, all on the console", kGrammar, {}, "", ""},
    {"a grammar with findings, logged to a file",
     kGrammarWithFindings,
     {"/l", "log.txt"},
     "",
     "log.txt"},
    {"good files, text and log to files",
     kGrammar,
     {"/o", "out.txt", "/l", "log.txt"},
     "out.txt",
     "log.txt"},
    {"good files, text and log to one file",
     kGrammar,
     {"/o", "both.txt", "/l", "./both.txt"},
     "both.txt",
     "./both.txt"},
};

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = CTest_Files::Read(entry.path().string());
  }
  return files;
}

// The last line before the closing block, or "" when the console does not end with one.
std::string LineBeforeClosing(const std::string& console) {
  if (!console.ends_with(kClosing)) return "";
  const std::string rest = console.substr(0, console.size() - kClosing.size());
  const std::size_t start = rest.rfind('\n', rest.size() >= 2 ? rest.size() - 2 : 0);
  return rest.substr(start == std::string::npos ? 0 : start + 1);
}

bool Holds(const std::string& console, const std::string& line) {
  return console.find(line) != std::string::npos;
}

struct CFaultRun {
  bool ended = false;  // status 0 within the time limit
  int status = -1;
  bool reached = false;  // the fault was injected
  std::string console;
  std::map<std::string, std::string> outputs;  // the files that were not there before
  bool inputsUnchanged = false;
};

CFaultRun RunWithFault(const CFixture& fixture, const std::string& variable, long n, bool persist) {
  const CTest_Files files;
  files.Write(kTemplateName, kTemplate);
  files.Write("g.grammar", fixture.grammar);
  const auto inputs = Snapshot(files.Dir());
  std::vector<std::string> args = {"/p", "/t", kTemplateName};
  args.insert(args.end(), fixture.channels.begin(), fixture.channels.end());
  const std::string report = files.Path("../" + files.Dir().filename().string() + ".fault");
  CTarv_Process process(files.Dir());
  process.Program(TARV_FAULTS_EXE)
      .Args(args)
      .Env(variable, std::to_string(n))
      .Env("TARV_FAIL_PERSIST", persist ? "1" : "0")
      .Env("TARV_FAULT_REPORT", report)
      .TimeOut(60);
  CFaultRun run;
  run.ended = process.Run();
  run.status = process.Status();
  run.reached = fs::remove(report);
  run.console = process.Console();
  run.outputs = Snapshot(files.Dir());
  run.inputsUnchanged = true;
  for (const auto& [name, bytes] : inputs) {
    run.inputsUnchanged = run.inputsUnchanged && run.outputs[name] == bytes;
    run.outputs.erase(name);
  }
  return run;
}

// What is wrong with a run whose Nth allocation failed; "" when nothing is.
std::string AllocationFault(const CFaultRun& run) {
  if (!run.reached) {
    return run.console.ends_with(kClosing) ? "" : "the full run has no closing block";
  }
  if (run.console.empty()) {
    return run.outputs.empty() ? "" : "nothing on the console, yet a file was made";
  }
  const std::string line = LineBeforeClosing(run.console);
  return line == kOutOfMemory || line == kNoGrammarMade ? "" : "ends with \"" + line + "\"";
}

// What is wrong with a run whose Nth file write failed, beside the same run with no fault;
// "" when nothing is. A file whose failure is not reported must hold what it would have.
std::string WriteFault(const CFixture& fixture, const CFaultRun& run, const CFaultRun& good) {
  if (!run.console.ends_with(kClosing)) return "no closing block";
  const std::string textFailed = "*-> Failed to write the text to -> " + fixture.output + " <-\n";
  const std::string logFailed = "*-> Failed to write the log to -> " + fixture.log + " <-\n";
  if (run.reached && !Holds(run.console, textFailed) && !Holds(run.console, logFailed)) {
    return "no failed-write line";
  }
  const std::string textFile = fs::path(fixture.output).filename().string();
  const std::string logFile = fs::path(fixture.log).filename().string();
  if (!fixture.output.empty() && !Holds(run.console, textFailed) &&
      run.outputs.at(textFile) != good.outputs.at(textFile)) {
    return "the text was reported written, but " + textFile + " does not hold it";
  }
  if (textFile != logFile && !Holds(run.console, logFailed) &&
      run.outputs.at(logFile) != good.outputs.at(logFile)) {
    return "no failure of the log was reported, but " + logFile + " is not whole";
  }
  return "";
}

// Every N until the run no longer reaches its fault. Stops at the first failing run.
void RunEveryN(const CFixture& fixture, const std::string& variable, bool persist) {
  const CFaultRun good = RunWithFault(fixture, variable, 0, false);
  ASSERT_TRUE(good.ended && !good.reached) << fixture.name << "\n" << good.console;
  long n = 1;
  for (;; ++n) {
    const CFaultRun run = RunWithFault(fixture, variable, n, persist);
    const std::string where = fixture.name + ", " + variable + "=" + std::to_string(n) +
                              (persist ? " and on" : "") + ": ";
    std::string fault;
    if (!run.ended) {
      fault = "status " + std::to_string(run.status);
    } else if (!run.inputsUnchanged) {
      fault = "an input changed";
    } else {
      fault = variable == "TARV_FAIL_ALLOCATION" ? AllocationFault(run)
                                                 : WriteFault(fixture, run, good);
    }
    ASSERT_EQ(fault, "") << where << "\n" << run.console;
    if (!run.reached) break;
  }
  testing::Test::RecordProperty(fixture.name + " " + variable, std::to_string(n - 1));
  EXPECT_GT(n, 1) << fixture.name << ": no " << variable << " fault was ever reached";
}

TEST(FaultInjectionTest, EveryAllocationThatFailsEndsWithTheOutOfMemoryLine) {
  for (const CFixture& fixture : kFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", false);
}

TEST(FaultInjectionTest, AllocationsThatKeepFailingStillEndWithTheOutOfMemoryLine) {
  for (const CFixture& fixture : kFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", true);
}

TEST(FaultInjectionTest, EveryFileWriteThatFailsIsReportedAndNoOtherIs) {
  for (const CFixture& fixture : kFixtures) {
    if (!fixture.channels.empty()) RunEveryN(fixture, "TARV_FAIL_WRITE", false);
  }
}

}  // namespace
}  // namespace Tarv
