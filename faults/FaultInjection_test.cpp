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

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;

namespace fs = std::filesystem;

const std::string kLine60 = std::string(60, '-') + "\n";
const std::string kClosing = kLine60 + " -- Thank you for using Tarv -- \n" + kLine60;
const std::string kOutOfMemory = "*-> Out of memory. Template or Grammar too large.\n";
const std::string kNoGrammarMade = "*-> Grammar File load Failed -> g.grammar<-\n";
const std::string kTextNotWritten = "*-> Failed to write the text to -> out.txt <-\n";
const std::string kLogNotWritten = "*-> Failed to write the log to -> log.txt <-\n";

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
};

const std::vector<CFixture> kFixtures = {
    {"good files, all on the console", kGrammar, {}},
    {"a grammar with findings, logged to a file", kGrammarWithFindings, {"/l", "log.txt"}},
    {"good files, text and log to files", kGrammar, {"/o", "out.txt", "/l", "log.txt"}},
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

// Runs the fixture with one fault; false when the run ended before reaching it.
bool RunWithFault(const CFixture& fixture, const std::string& variable, long n, bool persist,
                  std::string& failure) {
  const CTest_Files files;
  files.Write("t.tpl", kTemplate);
  files.Write("g.grammar", fixture.grammar);
  const auto inputs = Snapshot(files.Dir());
  std::vector<std::string> args = {"/p", "/t", "t.tpl"};
  args.insert(args.end(), fixture.channels.begin(), fixture.channels.end());
  const std::string report = files.Path("../" + files.Dir().filename().string() + ".fault");
  CTarv_Process run(files.Dir());
  run.Program(TARV_FAULTS_EXE)
      .Args(args)
      .Env(variable, std::to_string(n))
      .Env("TARV_FAIL_PERSIST", persist ? "1" : "0")
      .Env("TARV_FAULT_REPORT", report)
      .TimeOut(60);
  const bool ended = run.Run();
  const bool reached = fs::remove(report);
  const std::string& console = run.Console();
  auto after = Snapshot(files.Dir());
  const std::string where =
      fixture.name + ", " + variable + "=" + std::to_string(n) + (persist ? " and on" : "") + ": ";
  if (!ended) {
    failure = where + "status " + std::to_string(run.Status()) + "\n" + console;
    return reached;
  }
  const bool noConsole = console.empty() && after.size() == inputs.size();
  after.erase("out.txt");
  after.erase("log.txt");
  if (after != inputs) {
    failure = where + "an input changed";
  } else if (!reached) {
    if (!console.ends_with(kClosing)) failure = where + "the full run has no closing block";
  } else if (variable == "TARV_FAIL_ALLOCATION") {
    const std::string line = LineBeforeClosing(console);
    if (!noConsole && line != kOutOfMemory && line != kNoGrammarMade) {
      failure = where + "ends with \"" + line + "\"\n" + console;
    }
  } else if (console.find(kTextNotWritten) == std::string::npos &&
             console.find(kLogNotWritten) == std::string::npos) {
    failure = where + "no failed-write line\n" + console;
  } else if (!console.ends_with(kClosing)) {
    failure = where + "no closing block\n" + console;
  }
  return reached;
}

// Every N until the run no longer reaches its fault. Stops at the first failing run.
void RunEveryN(const CFixture& fixture, const std::string& variable, bool persist) {
  long n = 1;
  std::string failure;
  while (RunWithFault(fixture, variable, n, persist, failure) && failure.empty()) {
    ++n;
  }
  EXPECT_EQ(failure, "");
  testing::Test::RecordProperty(fixture.name + " " + variable, std::to_string(n - 1));
  EXPECT_GT(n, 1) << fixture.name << ": no " << variable << " fault was ever reached";
}

TEST(FaultInjectionTest, EveryAllocationThatFailsEndsWithTheOutOfMemoryLine) {
  for (const CFixture& fixture : kFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", false);
}

TEST(FaultInjectionTest, AllocationsThatKeepFailingStillEndWithTheOutOfMemoryLine) {
  for (const CFixture& fixture : kFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", true);
}

TEST(FaultInjectionTest, EveryFileWriteThatFailsIsReported) {
  for (const CFixture& fixture : kFixtures) {
    if (!fixture.channels.empty()) RunEveryN(fixture, "TARV_FAIL_WRITE", false);
  }
}

}  // namespace
}  // namespace Tarv
