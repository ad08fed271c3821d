// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "companion/CColor_Choice.h"
#include "companion/CCommand_Line_Text.h"
#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using EWhen = CColor_Choice::EWhen;
using Testing::CTest_Files;

// Checks what the companions share, first through the classes themselves and then by running the
// built programs. The colour rule is tried as a table of cases and again on a real terminal. The
// wording of the version and refusal texts is compared with literals, and then each program's
// refusal is matched against the same form.
TEST(CompanionTest, ColourIsTheOptionsThenNoColorsThenTheTerminals) {
  struct CCase {
    EWhen when;
    const char* noColor;
    bool terminal;
    const char* term;
    bool color;
  };
  const CCase cases[] = {
      {EWhen::kAlways, "1", false, nullptr, true},  // the option beats all
      {EWhen::kNever, nullptr, true, "xterm", false},
      {EWhen::kAuto, nullptr, true, "xterm", true},
      {EWhen::kAuto, "1", true, "xterm", false},
      {EWhen::kAuto, "", true, "xterm", true},  // an empty NO_COLOR asks for nothing
      {EWhen::kAuto, nullptr, false, "xterm", false},
      {EWhen::kAuto, nullptr, true, "dumb", false},
      {EWhen::kAuto, nullptr, true, nullptr, false},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(CColor_Choice::Decide(c.when, c.noColor, c.terminal, c.term), c.color)
        << static_cast<int>(c.when) << " NO_COLOR=" << (c.noColor ? c.noColor : "(unset)")
        << " terminal=" << c.terminal << " TERM=" << (c.term ? c.term : "(unset)");
  }
  for (const std::string& value : CColor_Choice::Values()) {
    // Parse's result serves as an index, so Values() must keep the order of EWhen: "never" gives
    // kNever, which is 2, and Values()[2] is "never" again.
    EXPECT_EQ(CColor_Choice::Values()[static_cast<int>(CColor_Choice::Parse(value))], value);
  }
}

// Each companion on a terminal made by script(1), whose output is what the terminal showed.
TEST(CompanionTest, EveryCompanionColoursATerminalUnlessNoColorIsSet) {
  const CTest_Files files;
  files.Write("bad.tpl", "<template>\n");
  struct CCase {
    std::string environment;
    std::string option;
    bool color;
  };
  const CCase cases[] = {
      {"TERM=xterm", "", true},
      {"TERM=xterm NO_COLOR=1", "", false},
      {"TERM=xterm NO_COLOR=1", "--color=always", true},
      {"TERM=xterm", "--color=never", false},
      {"TERM=dumb", "", false},
  };
  for (const char* program : {TARV_LINT, TARV_GEN}) {
    for (const CCase& c : cases) {
      const std::string command = c.environment + " '" + program + "' " + c.option + " bad.tpl";
      Testing::CTarv_Process run(files.Dir());
      run.Program("/usr/bin/script")
          .Args({"-qec", "env -u NO_COLOR " + command, "/dev/null"})
          .Env("TERM", "xterm");
      run.Run();
      // The error must appear in every case; otherwise a run that wrote nothing would pass as
      // uncoloured.
      EXPECT_NE(run.Console().find("error:"), std::string::npos) << command << run.Console();
      EXPECT_EQ(run.Console().find('\033') != std::string::npos, c.color) << command;
    }
  }
}

TEST(CompanionTest, VersionAndRefusalAreWordedAlike) {
  const std::string version = CCommand_Line_Text::Version("tarv-gen");
  // With start position 0, rfind can match only at the beginning, so this is a prefix test.
  EXPECT_EQ(version.rfind(
                "tarv-gen " TARV_VERSION "\nCopyright (c) 2026 the Tarv authors\nMIT License", 0),
            0U)
      << version;
  EXPECT_EQ(CCommand_Line_Text::Refusal("tarv-lint", "--x: unknown"),
            "tarv-lint: error: --x: unknown\nTry 'tarv-lint --help'.\n");
}

// Every bad command line of every companion ends in the same two lines.
TEST(CompanionTest, EveryCompanionRefusesABadCommandLineAlike) {
  const CTest_Files files;
  for (const char* program : {TARV_LINT, TARV_GEN}) {
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    // In turn: an unknown option, no arguments at all, and a value that --color does not take.
    for (const std::string args : {"--bogus t.tpl", "", "--color=sometimes t.tpl"}) {
      Testing::CTarv_Process run(files.Dir());
      // exec makes the shell become the program, so the status is the program's own, and 2>&1
      // brings standard error into the captured output.
      run.Program("/bin/sh").Args({"-c", "exec '" + std::string(program) + "' " + args + " 2>&1"});
      run.Run();
      EXPECT_EQ(run.Status(), 2) << name << " " << args;
      EXPECT_EQ(run.Console().rfind(name + ": error: ", 0), 0U) << run.Console();
      const std::string last = "\nTry '" + name + " --help'.\n";
      // The min keeps the start from wrapping below zero when the output is shorter than the
      // expected ending; the comparison then fails instead of substr throwing.
      EXPECT_EQ(
          run.Console().substr(run.Console().size() - std::min(run.Console().size(), last.size())),
          last)
          << run.Console();
    }
  }
}

}  // namespace
}  // namespace Tarv
