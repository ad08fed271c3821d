// SPDX-License-Identifier: MIT
// Every allocation and every write(2) to standard output or error of a whole tarv-lint or
// tarv-gen run is made to fail in turn, N = 1, 2, ... until a run ends before its Nth, on
// three fixtures each. A failing run must end as the programs promise: out of memory is
// status 4 and its one line, a failed write of what was asked for is status 3 and its line,
// and a fault the program got past leaves the normal result; never a crash, never a changed
// input. Under the sanitizer build a leak or a crash on any of these paths fails the run too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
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

struct CCompanion {
  std::string program;
  std::string outOfMemory;  // the one line of status 4
  std::string writeFailed;  // the line of status 3, when standard output failed
};

const CCompanion kLint{TARV_LINT_FAULTS_EXE, "tarv-lint: error: out of memory\n",
                       "tarv-lint: error: cannot write the findings: No space left on device\n"};
const CCompanion kGen{TARV_GEN_FAULTS_EXE, "tarv-gen: error: out of memory\n",
                      "tarv-gen: error: cannot write the texts: No space left on device\n"};

const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>g.grammar</grammar_file>"
    "</head><body>To <place> by <ride>, <named<mate><ride>> and <mate> later.</body></template>";
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist><item><place></item>"
    "<item><ride></item></tokenlist><expansionlist><place><item>Oslo</item><item>old <place>"
    "</item></place><ride><item>bus</item><item>boat</item></ride></expansionlist></body>"
    "</grammar>";
// Every tag twice: a finding for each.
const std::string kGrammarWithFindings = kGrammar + kGrammar;

struct CFixture {
  std::string name;
  const CCompanion* companion;
  std::string grammar;
  std::vector<std::string> args;
};

const std::vector<CFixture> kLintFixtures = {
    {"tarv-lint, good files, as JSON", &kLint, kGrammar, {"--format=json", "t.tpl"}},
    {"tarv-lint, findings as text", &kLint, kGrammarWithFindings, {"t.tpl", "g.grammar"}},
    {"tarv-lint, findings as JSON", &kLint, kGrammarWithFindings, {"--format=json", "t.tpl"}},
    {"tarv-lint, findings as SARIF", &kLint, kGrammarWithFindings, {"--format=sarif", "t.tpl"}},
};

const std::vector<CFixture> kGenFixtures = {
    {"tarv-gen, good files", &kGen, kGrammar, {"--seed=7", "--count=3", "t.tpl"}},
    {"tarv-gen, files with findings", &kGen, kGrammarWithFindings, {"--seed=7", "t.tpl"}},
    {"tarv-gen --jobs=4 --jsonl",
     &kGen,
     kGrammar,
     {"--seed=7", "--count=24", "--jobs=4", "--jsonl", "t.tpl"}},
};

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = CTest_Files::Read(entry.path().string());
  }
  return files;
}

struct CRun {
  bool crashed = false;  // killed by a signal, or out of time
  int status = -1;
  std::string reached;  // what the hooks failed: "", "allocation", "write 1" or "write 2"
  std::string out;
  std::string err;
  bool inputsUnchanged = false;
};

// One run in its own folder of `files`, so that runs can go side by side.
CRun RunWithFault(const CTest_Files& files, const CFixture& fixture, const std::string& variable,
                  long n, bool persist) {
  const std::string name = (persist ? "p" : "n") + std::to_string(n);
  const fs::path folder = files.Dir() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  files.Write(name + "/t.tpl", kTemplate);
  files.Write(name + "/g.grammar", fixture.grammar);
  const auto inputs = Snapshot(folder);
  const std::string report = files.Path(name + ".fault");
  const std::string err = files.Path(name + ".err");
  CTarv_Process process(folder);
  process.Program(fixture.companion->program)
      .Args(fixture.args)
      .StderrTo("../" + name + ".err")
      .Env(variable, std::to_string(n))
      .Env("TARV_FAIL_PERSIST", persist ? "1" : "0")
      .Env("TARV_FAULT_REPORT", report)
      .TimeOut(60);
  process.Run();
  CRun run;
  run.crashed = process.TimedOut() || process.Status() >= 128;
  run.status = process.Status();
  if (fs::exists(report)) run.reached = CTest_Files::Read(report);
  run.out = process.Console();
  run.err = CTest_Files::Read(err);
  run.inputsUnchanged = Snapshot(folder) == inputs;
  fs::remove(report);
  fs::remove(err);
  fs::remove_all(folder);
  return run;
}

bool SameResult(const CRun& run, const CRun& good) {
  return run.status == good.status && run.out == good.out && run.err == good.err;
}

bool EndsWithOnce(const std::string& text, const std::string& line) {
  return text.ends_with(line) && text.find(line) == text.size() - line.size();
}

// What is wrong with a run beside the same run with no fault; "" when nothing is.
std::string Fault(const CFixture& fixture, const CRun& run, const CRun& good) {
  const CCompanion& companion = *fixture.companion;
  if (run.crashed) return "crashed or hung, status " + std::to_string(run.status);
  if (!run.inputsUnchanged) return "an input changed";
  if (run.reached.empty() || SameResult(run, good)) {
    return SameResult(run, good) ? "" : "not the normal result, yet no fault was met";
  }
  if (run.reached == "allocation") {
    if (run.status != 4 || !EndsWithOnce(run.err, companion.outOfMemory)) {
      return "status " + std::to_string(run.status) + " without the out-of-memory line";
    }
    return good.out.starts_with(run.out) ? "" : "standard output is not the normal one, cut";
  }
  // A failed write of tarv-gen's findings has nowhere left to be told: the status stays.
  const bool lost = &companion == &kGen && run.reached == "write 2";
  if (lost) return run.status == good.status && run.out == good.out ? "" : "status changed";
  if (run.status != 3 || !EndsWithOnce(run.err, companion.writeFailed)) {
    return "status " + std::to_string(run.status) + " without the failed-write line";
  }
  return "";
}

// Runs at once: each run is mostly the start of a sanitized process, so side by side the
// sweeps stay within CI's minutes.
constexpr long kRunsAtOnce = 6;

// Every N until the run no longer reaches its fault. Stops at the first failing run.
void RunEveryN(const CFixture& fixture, const std::string& variable, bool persist) {
  const CTest_Files files;
  const CRun good = RunWithFault(files, fixture, variable, 0, false);
  ASSERT_FALSE(good.crashed) << fixture.name << "\n" << good.err;
  long n = 1;
  for (bool reached = true; reached;) {
    std::vector<std::future<CRun>> batch;
    for (long i = 0; i < kRunsAtOnce; ++i) {
      batch.push_back(std::async(std::launch::async, RunWithFault, std::cref(files),
                                 std::cref(fixture), variable, n + i, persist));
    }
    for (std::future<CRun>& next : batch) {
      const CRun run = next.get();
      if (!reached) continue;
      ASSERT_EQ(Fault(fixture, run, good), "")
          << fixture.name << ", " << variable << "=" << n << (persist ? " and on" : "") << " ("
          << run.reached << ")\nout: " << run.out.substr(0, 500)
          << "\nerr: " << run.err.substr(0, 2000);
      reached = !run.reached.empty();
      if (reached) ++n;
    }
  }
  testing::Test::RecordProperty(fixture.name + " " + variable, std::to_string(n - 1));
  EXPECT_GT(n, 1) << fixture.name << ": no " << variable << " fault was ever reached";
}

TEST(FaultInjectionTest, LintEndsWithItsLineWhateverAllocationFails) {
  for (const CFixture& fixture : kLintFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", false);
}

TEST(FaultInjectionTest, LintEndsWithItsLineWhenAllocationsKeepFailing) {
  for (const CFixture& fixture : kLintFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", true);
}

TEST(FaultInjectionTest, LintReportsEveryWriteThatFails) {
  for (const CFixture& fixture : kLintFixtures) RunEveryN(fixture, "TARV_FAIL_WRITE", false);
}

TEST(FaultInjectionTest, GenEndsWithItsLineWhateverAllocationFails) {
  for (const CFixture& fixture : kGenFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", false);
}

TEST(FaultInjectionTest, GenEndsWithItsLineWhenAllocationsKeepFailing) {
  for (const CFixture& fixture : kGenFixtures) RunEveryN(fixture, "TARV_FAIL_ALLOCATION", true);
}

TEST(FaultInjectionTest, GenReportsEveryWriteOfTheTextsThatFails) {
  for (const CFixture& fixture : kGenFixtures) RunEveryN(fixture, "TARV_FAIL_WRITE", false);
}

}  // namespace
}  // namespace Tarv
