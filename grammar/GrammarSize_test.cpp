// SPDX-License-Identifier: MIT
// Whole runs of the built program on grammars whose size used to blow up loading: one
// token listed many times, and many token names that are not bracket runs. Run under
// resource limits far above what the run needs, so that only a blow-up hits them; the
// figures themselves are measured by bench/, never here.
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

// 200,000 KiB of address space (as `ulimit -v 200000`) and 20 CPU seconds.
constexpr rlim_t kAddressLimit = rlim_t{200'000} << 10;
constexpr rlim_t kCpuLimit = 20;

std::string Grammar(const std::string& tokenList, const std::string& expansionList) {
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" + tokenList +
         "</tokenlist><expansionlist>" + expansionList + "</expansionlist></body></grammar>";
}

// Runs `body` against `grammar` under the limits; the console must report both loads and
// the text must be `text`.
void ExpectLoadsAndWrites(const std::string& grammar, const std::string& body,
                          const std::string& text) {
  const CTest_Files files;
  files.Write("t.tpl",
              "<template><head><tarv_version>1</tarv_version><grammar_file>g.grammar"
              "</grammar_file></head><body>" +
                  body + "</body></template>");
  files.Write("g.grammar", grammar);
  CTarv_Process run(files.Dir());
  run.Args({"/p", "/t", "t.tpl", "/o", "out.txt"}).Limits(kAddressLimit, kCpuLimit);
  ASSERT_TRUE(run.Run()) << "status " << run.Status();
  EXPECT_NE(run.Console().find("*-> Grammar File Loaded Successfully -> g.grammar <-\n"),
            std::string::npos)
      << run.Console();
  EXPECT_EQ(CTest_Files::Read(files.Path("out.txt")), text);
}

TEST(GrammarSizeTest, ATokenListedManyTimesSharesOneSetOfExpansions) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  // 8,000 listings of a token with 8,000 expansions: 64 million expansions as copies.
  constexpr int kListings = 8000;
  std::string tokenList;
  std::string items;
  for (int i = 0; i < kListings; ++i) {
    tokenList += "<item><t></item>";
    items += "<item>x</item>";
  }
  std::string body;
  for (int i = 0; i < 20; ++i) body += "<t>";
  ExpectLoadsAndWrites(Grammar(tokenList, "<t>" + items + "</t>"), body, std::string(20, 'x'));
}

TEST(GrammarSizeTest, NamesThatAreNotBracketRunsAreFoundInLinearTime) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  // 40,000 sections named like @n1@, closed by @/n1@, or like <n<1>>, closed by </n<1>>,
  // each found past all before it.
  constexpr int kNames = 40000;
  for (const char* shape : {"@", "<"}) {
    SCOPED_TRACE(shape);
    const std::string open = shape[0] == '@' ? "@n" : "<n<";
    const std::string end = shape[0] == '@' ? "@" : ">>";
    std::string tokenList = "<item><start></item>";
    std::string sections = "<start><item>ok</item></start>";
    for (int i = 0; i < kNames; ++i) {
      const std::string name = open + std::to_string(i) + end;
      tokenList += "<item>" + name + "</item>";
      sections += name + "<item>w</item>" + name.substr(0, 1) + "/" + name.substr(1);
    }
    ExpectLoadsAndWrites(Grammar(tokenList, sections), "<start>", "ok");
  }
}

}  // namespace
}  // namespace Tarv
