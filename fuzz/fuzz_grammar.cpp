// SPDX-License-Identifier: MIT
// Grammar validation and loading on any bytes. Beyond "no crash": the validation log and
// the loaded grammar (also a partly loaded one) equal those of a plain, unindexed reading
// of the file, and a load logs at most its one failure line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "app/COutput_Channel.h"
#include "fuzz/CFuzz_Support.h"
#include "fuzz/CReference_Loader.h"
#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Manager.h"
#include "testsupport/CConsole_Capture.h"

namespace Tarv::Fuzzing {
namespace {

// Runs each input through Tarv's grammar manager and through CReference_Loader, and requires the
// same outcome from both. CheckValidation compares the captured log byte for byte, and
// CheckLoading then reads the file again and compares the log line and every tree. Both use one
// manager in turn, and loading is tried whatever validation said. The order of the pairs here sets
// the order of the log lines, in the reference and in PassLog alike.
constexpr std::array<CReference_Loader::CTagPair, 6> kPairs = {{
    {"<grammar>", "</grammar>"},
    {"<head>", "</head>"},
    {"<tarv_version>", "</tarv_version>"},
    {"<body>", "</body>"},
    {"<tokenlist>", "</tokenlist>"},
    {"<expansionlist>", "</expansionlist>"},
}};

// Twelve lines, two per pair. An added order or balance line makes the log differ from it, so
// equality stands for a full pass.
std::string PassLog() {
  std::string log;
  for (const auto& [open, close] : kPairs) {
    for (const std::string_view tag : {open, close}) {
      log += "*Validate Grammar*->" + std::string(tag) + " Tag Found\r\n";
    }
  }
  return log;
}

void CheckValidation(CGrammar_Manager& manager, const std::string& name, std::string_view bytes) {
  const Testing::CConsole_Capture capture;
  COutput_Channel log;
  bool valid = true;
  try {
    manager.ReadGrammar(name);
    manager.ValidateGrammar(log);
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    valid = false;
  }
  Require(capture.Text() == CReference_Loader::ValidationLog(bytes, "*Validate Grammar*->", kPairs),
          "the validation log is the reference log");
  // Ties the exception to the log in both directions: a throw with a perfect log fails here, as
  // does a flawed log without a throw.
  Require(valid == (capture.Text() == PassLog()),
          "a grammar passes exactly when each of its twelve tags is found once, and nothing else");
}

void CheckLoading(CGrammar_Manager& manager, const std::string& name, std::string_view bytes) {
  const Testing::CConsole_Capture capture;
  COutput_Channel log;
  bool loaded = true;
  try {
    manager.ReadGrammar(name);
    manager.LoadGrammar(log);
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    loaded = false;
  }
  const CReference_Loader::CGrammar_Result expected = CReference_Loader::LoadGrammar(bytes);
  Require(capture.Text() == expected.logLine, "the load logs the reference's line");
  Require(loaded == expected.logLine.empty(), "the load fails exactly when the reference does");
  // A failed load goes on to the comparison as well, so the trees read before the failure must
  // match too.
  const CGrammar& grammar = manager.GetGrammar();
  // Must come before the loop, which indexes the reference's vectors by Tarv's tree numbers.
  Require(grammar.GetTokenTreeCount() == expected.names.size(),
          "the loaded grammar has the reference's trees");
  // Listings of one name share their expansions in both, so each set is dumped once.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> dumped;
  for (std::uint32_t t = 0; t < grammar.GetTokenTreeCount(); ++t) {
    const CGrammar::CTree_Entry& entry = grammar.Tree(t);
    auto [at, added] = dumped.try_emplace({entry.firstExpansion, entry.expansionCount});
    // Listings with the same range of expansions reuse one dump, which keeps a grammar of many
    // repeated names cheap.
    if (added) at->second = DumpExpansions(grammar, static_cast<std::int32_t>(t));
    Require(grammar.NameOf(t) == expected.names[t], "each tree has the reference's name");
    Require(at->second == expected.expansions[expected.expansionsOf[t]],
            "each tree has the reference's expansions");
  }
}

}  // namespace
}  // namespace Tarv::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tarv::Fuzzing;
  // Kept across inputs and refilled by Set; the manager is made anew, so no grammar carries over.
  static CMemory_File file;
  const std::string_view bytes = Bytes(data, size);
  file.Set(bytes);
  Tarv::CGrammar_Manager manager;
  CheckValidation(manager, file.Name(), bytes);
  CheckLoading(manager, file.Name(), bytes);
  return 0;
}
