// SPDX-License-Identifier: MIT
#include "gen/CGen_Command_Line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace Tarv {
namespace {

// Checks the command line from the outside: which settings a good one gives, and which status and
// stream a refused or informational one ends with. The tests of whole command lines go through the
// local Parse, which calls the real parser with string streams in place of the standard ones and
// returns everything it produced in one CParsed. ParseDecimal is also called directly, to reach
// the 64-bit bound that no option allows.
struct CParsed {
  std::optional<int> status;
  CGen_Command_Line::CSettings settings;
  std::string out, err;
};

CParsed Parse(std::vector<std::string> args) {
  // The parser skips the first argument as the program name, so one must be put there.
  args.insert(args.begin(), "tarv-gen");
  std::vector<const char*> argv;
  // The pointers lead into the strings of `args`, which must not change from here until the parser
  // has returned.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  CParsed parsed;
  std::ostringstream out, err;
  parsed.status = CGen_Command_Line::Parse(static_cast<int>(argv.size()), argv.data(),
                                           parsed.settings, out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

TEST(CGen_Command_Line, DefaultsAreOneNewlineEndedTextFromARandomSeedOnEveryCore) {
  const CParsed parsed = Parse({"a.tpl"});
  ASSERT_FALSE(parsed.status);
  EXPECT_EQ(parsed.settings.templateFile, "a.tpl");
  EXPECT_FALSE(parsed.settings.seed);
  EXPECT_EQ(parsed.settings.first, 0U);
  EXPECT_EQ(parsed.settings.count, 1U);
  EXPECT_FALSE(parsed.settings.separator);
  // Compared with CoreCount and not with a fixed number, as the result depends on the machine and
  // on the process's CPU mask.
  EXPECT_EQ(parsed.settings.jobs, CGen_Command_Line::CoreCount());
  EXPECT_EQ(parsed.settings.limits.maxTokenExpansions, Limits{}.maxTokenExpansions);
  EXPECT_EQ(parsed.settings.limits.maxTextBytes, Limits{}.maxTextBytes);
}

TEST(CGen_Command_Line, ReadsEveryOption) {
  // The largest seed is used, and a range that ends exactly at the bound: 2147483646 + 2 = 2^31.
  const CParsed parsed =
      Parse({"--seed=4294967295", "--first=2147483646", "--count=2", "--jobs=3",
             "--separator=\\t--\\0", "--max-expansions=10", "--max-bytes=20", "--print-seed", "-"});
  ASSERT_FALSE(parsed.status) << parsed.err;
  EXPECT_EQ(parsed.settings.seed, 4294967295U);
  EXPECT_EQ(parsed.settings.first, 2147483646U);
  EXPECT_EQ(parsed.settings.count, 2U);
  EXPECT_EQ(parsed.settings.jobs, 3U);
  // The length is given because the expected text ends in a NUL byte, which a plain literal would
  // lose.
  EXPECT_EQ(parsed.settings.separator, std::string("\t--\0", 4));
  EXPECT_EQ(parsed.settings.limits.maxTokenExpansions, 10U);
  EXPECT_EQ(parsed.settings.limits.maxTextBytes, 20U);
  EXPECT_TRUE(parsed.settings.printSeed);
  EXPECT_EQ(parsed.settings.templateFile, "-");
}

TEST(CGen_Command_Line, NulAndJsonLinesChangeHowTextsEnd) {
  EXPECT_EQ(Parse({"-0", "a.tpl"}).settings.separator, std::string(1, '\0'));
  EXPECT_TRUE(Parse({"--jsonl", "a.tpl"}).settings.jsonLines);
  EXPECT_TRUE(Parse({"--jsonl", "--trace", "a.tpl"}).settings.trace);
  // --usage goes with --jsonl, although it is refused with -0 and --separator.
  EXPECT_TRUE(Parse({"--usage", "--jsonl", "a.tpl"}).settings.usage);
}

TEST(CGen_Command_Line, TheLastTextOfASeedIsReachableButNotOnePast) {
  EXPECT_FALSE(Parse({"--first=0", "--count=2147483648", "a.tpl"}).status);
  EXPECT_FALSE(Parse({"--first=2147483647", "--count=1", "a.tpl"}).status);
  EXPECT_EQ(Parse({"--first=2147483647", "--count=2", "a.tpl"}).status, 2);
  // Here the sum is 2^31 and would pass; the refusal comes from the range of --first itself, which
  // ends at 2^31 - 1.
  EXPECT_EQ(Parse({"--first=2147483648", "--count=0", "a.tpl"}).status, 2);
}

TEST(CGen_Command_Line, RefusesABadCommandLineWithStatusTwo) {
  // Each case breaks one rule, so that its status 2 can be traced to that rule. Some are refused
  // by CLI11, such as the missing template, others by the checks that follow it.
  const std::vector<std::vector<std::string>> cases = {
      {},                              // no template
      {"a.tpl", "b.tpl"},              // two templates
      {"--seed=4294967296", "a.tpl"},  // past 2^32 - 1
      {"--seed=-1", "a.tpl"},          // no sign
      {"--seed=0x10", "a.tpl"},        // decimal only
      {"--seed= 1", "a.tpl"},          // no blank
      {"--count=1k", "a.tpl"},         // no suffix
      {"--jobs=0", "a.tpl"},           // at least one
      {"--max-bytes=0", "a.tpl"},      // at least one
      {"--separator=\\x", "a.tpl"},    // unknown escape
      {"--separator=a\\", "a.tpl"},    // a lone backslash
      {"-0", "--jsonl", "a.tpl"},      // two ways of ending texts
      {"--separator=,", "-0", "a.tpl"},
      {"--trace", "a.tpl"},  // traces go in JSON records only
      {"--trace", "--usage", "--jsonl", "a.tpl"},
      {"--usage", "-0", "a.tpl"},  // no texts to end
      {"--watch", "-"},            // nothing to watch
      {"--colour", "a.tpl"},       // unknown option
  };
  for (const auto& args : cases) {
    const CParsed parsed = Parse(args);
    EXPECT_EQ(parsed.status, 2) << ::testing::PrintToString(args);
    // The status alone would not show that a reason was written, so the start of the message is
    // looked for as well, and standard output must stay empty.
    EXPECT_NE(parsed.err.find("tarv-gen: error: "), std::string::npos) << parsed.err;
    EXPECT_EQ(parsed.out, "");
  }
}

TEST(CGen_Command_Line, HelpAndVersionGoToStandardOutputWithStatusZero) {
  const CParsed help = Parse({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--seed"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const CParsed version = Parse({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can match only at the start, so this checks that the output begins with
  // the program's name.
  EXPECT_EQ(version.out.rfind("tarv-gen ", 0), 0U);
}

TEST(CGen_Command_Line, ParseDecimalTakesDigitsUpToTheBound) {
  // Starts at a value that no case expects, so that the first success proves `value` was written.
  std::uint64_t value = 7;
  EXPECT_TRUE(CGen_Command_Line::ParseDecimal("0", 10, value));
  EXPECT_EQ(value, 0U);
  EXPECT_TRUE(CGen_Command_Line::ParseDecimal("18446744073709551615", UINT64_MAX, value));
  EXPECT_EQ(value, UINT64_MAX);
  // One past the largest 64-bit value, also 20 digits long, so it is the overflow test that
  // refuses it and not the length: before the last digit the result is 1844674407370955161, and
  // the most allowed before a 6 is one less.
  EXPECT_FALSE(CGen_Command_Line::ParseDecimal("18446744073709551616", UINT64_MAX, value));
  EXPECT_FALSE(CGen_Command_Line::ParseDecimal("11", 10, value));
  EXPECT_FALSE(CGen_Command_Line::ParseDecimal("", 10, value));
  EXPECT_FALSE(CGen_Command_Line::ParseDecimal("+1", 10, value));
}

}  // namespace
}  // namespace Tarv
