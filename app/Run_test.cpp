// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

namespace fs = std::filesystem;
using Testing::CTest_Files;

// Each case folder holds the template and grammar of one run and, beside them, a golden
// file of the bytes that the run writes: console.golden, and <name>.golden for each file.
// TARV_UPDATE_GOLDEN=1 rewrites the goldens from the program instead of comparing; read
// every rewritten golden before committing it.
const fs::path kCaseRoot = fs::path(TARV_SOURCE_DIR) / "app" / "testdata" / "run";
constexpr const char* kGoldenSuffix = ".golden";

struct CRunCase {
  const char* folder;
  std::vector<std::string> args;
  std::vector<std::string> outputs;  // files the run must leave, beside the inputs
};

bool UpdatingGoldens() {
  const char* update = std::getenv("TARV_UPDATE_GOLDEN");
  return update != nullptr && std::string(update) == "1";
}

bool IsGolden(const fs::path& file) { return file.string().ends_with(kGoldenSuffix); }

std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs tarv on a copy of the case's inputs; returns what it wrote, by golden name.
std::map<std::string, std::string> RunCase(const CRunCase& c) {
  const CTest_Files files;
  std::set<std::string> expectedFiles;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCaseRoot / c.folder)) {
    if (IsGolden(entry.path())) continue;
    fs::copy_file(entry.path(), files.Dir() / entry.path().filename());
    expectedFiles.insert(entry.path().filename().string());
  }
  std::map<std::string, std::string> written;
  EXPECT_EQ(Testing::RunTarv(files.Dir(), c.args, written["console"]), 0) << c.folder;
  for (const std::string& output : c.outputs) {
    written[output] = CTest_Files::Read(files.Path(output));
    expectedFiles.insert(output);
  }
  EXPECT_EQ(FileNames(files.Dir()), expectedFiles) << c.folder;
  return written;
}

void CompareWithGoldens(const CRunCase& c, const std::map<std::string, std::string>& written) {
  for (const auto& [name, bytes] : written) {
    const fs::path golden = kCaseRoot / c.folder / (name + kGoldenSuffix);
    if (UpdatingGoldens()) {
      std::ofstream(golden, std::ios::binary | std::ios::trunc) << bytes;
      continue;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden;
    EXPECT_EQ(bytes, CTest_Files::Read(golden.string())) << c.folder << ": " << name;
  }
}

const CRunCase kToFile{"to_file", {"/p", "/t", "keeper.tpl", "/o", "out.txt"}, {"out.txt"}};

TEST(RunTest, EveryConsolePathWritesItsGoldenBytes) {
  const std::vector<CRunCase> cases = {
      kToFile,
      {"to_console", {"/p", "/t", "keeper.tpl"}, {}},
      {"template_invalid", {"/p", "/t", "harbour.tpl"}, {}},
      {"template_load_fails", {"/p", "/t", "harbour.tpl"}, {}},
      {"grammar_invalid", {"/p", "/t", "harbour.tpl"}, {}},
      {"grammar_load_fails", {"/p", "/t", "harbour.tpl"}, {}},
      {"generate_error", {"/p", "/t", "harbour.tpl"}, {}},
      {"silent_to_file", {"/s", "/p", "/t", "keeper.tpl", "/o", "out.txt"}, {"out.txt"}},
      {"silent_console", {"/p", "/t", "keeper.tpl", "/s"}, {}},
      {"never_ending", {"/p", "/t", "tide.tpl", "/o", "out.txt"}, {"out.txt"}},
      {"empty_text", {"/p", "/t", "hush.tpl", "/o", "out.txt"}, {"out.txt"}},
      {"no_final_line_end", {"/p", "/t", "harbour.tpl"}, {}},
      {"log_file",
       {"/p", "/t", "harbour.tpl", "/o", "out.txt", "/l", "log.txt"},
       {"out.txt", "log.txt"}},
  };
  for (const CRunCase& c : cases) CompareWithGoldens(c, RunCase(c));
}

TEST(RunTest, SameRunTwiceWritesTheSameBytes) {
  const auto firstRun = RunCase(kToFile);
  EXPECT_EQ(RunCase(kToFile), firstRun);
}

}  // namespace
}  // namespace Tarv
