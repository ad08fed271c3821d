// SPDX-License-Identifier: MIT
// Whole runs of the built tarv-lint on the shapes of grammar and template that once made
// its checks quadratic: long chains of tokens, names that are not bracket runs, one token
// listed many times, a deep chain walked systematically, and a body of a million tokens.
// Run under resource limits far above what a linear check needs, so that only a blow-up
// hits them; the figures themselves are measured by bench/, never here.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;
using Testing::kSanitized;

// 10 CPU seconds, and 1 GiB of address space.
constexpr rlim_t kCpuLimit = 10;
constexpr rlim_t kAddressLimit = rlim_t{1} << 30;

std::string Grammar(const std::string& tokenList, const std::string& expansionList) {
  return "<grammar>\n<head><tarv_version>1</tarv_version></head>\n<body>\n<tokenlist>\n" +
         tokenList + "</tokenlist>\n<expansionlist>\n" + expansionList +
         "</expansionlist>\n</body>\n</grammar>\n";
}

std::string Template(const std::string& body) {
  return "<template>\n<head>\n<tarv_version>1</tarv_version>\n<grammar_file>g.grammar"
         "</grammar_file>\n</head>\n<body>" +
         body + "</body>\n</template>\n";
}

// Token i has the items `w <t(i+1)>` and, when `ending`, `v`; the last one only `v`.
std::string Chain(int length, bool ending) {
  std::string tokenList;
  std::string sections;
  for (int i = 0; i < length; ++i) {
    const std::string name = "t" + std::to_string(i);
    tokenList += "<item><" + name + "></item>\n";
    sections += "<" + name + ">";
    if (i + 1 < length) sections += "<item>w <t" + std::to_string(i + 1) + "></item>";
    if (ending || i + 1 == length) sections += "<item>v</item>";
    sections += "</" + name + ">\n";
  }
  return Grammar(tokenList, sections);
}

// Lints `linted` in a folder holding the two files; the run must end within the limits with
// `status` (0: no finding, 1: findings).
void ExpectLintEnds(const std::string& grammar, const std::string& tpl, const std::string& linted,
                    int status) {
  const CTest_Files files;
  files.Write("g.grammar", grammar);
  files.Write("t.tpl", tpl);
  CTarv_Process run(files.Dir());
  run.Program(TARV_LINT).Args({"--format=json", linted}).Limits(kAddressLimit, kCpuLimit);
  run.Run();
  ASSERT_FALSE(run.TimedOut());
  EXPECT_EQ(run.Status(), status) << run.Console().substr(0, 2000);
}

TEST(LintSizeTest, ChecksStayLinearOnHostileShapes) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  {
    SCOPED_TRACE("a chain of 50,000 tokens");
    ExpectLintEnds(Chain(50'000, true), Template("<t0>"), "t.tpl", 0);
  }
  {
    SCOPED_TRACE("a chain 100,000 deep that only its last token ends, walked systematically");
    ExpectLintEnds(Chain(100'000, false), Template("<systematic<s><t0>> <s> <s>"), "t.tpl", 0);
  }
  {
    SCOPED_TRACE("20,000 names that are not bracket runs, the grammar alone");
    std::string tokenList;
    std::string sections;
    for (int i = 0; i < 20'000; ++i) {
      const std::string name = "<a<" + std::to_string(i) + ">>";
      tokenList += "<item>" + name + "</item>\n";
      sections += name + "<item>w</item></a<" + std::to_string(i) + ">>\n";
    }
    ExpectLintEnds(Grammar(tokenList, sections), Template("x"), "g.grammar", 0);
  }
  {
    SCOPED_TRACE("4,000 listings of one token, each but the last warned of");
    std::string tokenList;
    for (int i = 0; i < 4'000; ++i) tokenList += "<item><t></item>\n";
    ExpectLintEnds(Grammar(tokenList, "<t><item>x</item></t>\n"), Template("<t>"), "t.tpl", 0);
  }
  {
    SCOPED_TRACE("a body of 1,000,000 tokens, one of them unknown at the end");
    std::string body;
    for (int line = 0; line < 10'000; ++line) {
      for (int i = 0; i < 100; ++i) body += "<t>";
      body += '\n';
    }
    body += "<missing>";
    ExpectLintEnds(Grammar("<item><t></item>\n", "<t><item>x</item></t>\n"), Template(body),
                   "t.tpl", 1);
  }
}

}  // namespace
}  // namespace Tarv
