// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {
namespace {

Program LineProgram() {
  return Compile(
      Source::FromString("t.tpl",
                         "<template><head><tarv_version>1</tarv_version><grammar_file>t.g"
                         "</grammar_file></head><body><line> / <systematic<s><n>> <s> <s> / "
                         "<named<w><line>><w></body></template>"),
      Source::FromString("t.g",
                         "<grammar><head><tarv_version>1</tarv_version></head><body>"
                         "<tokenlist><item><line></item><item><n></item></tokenlist>"
                         "<expansionlist><line><item>a <n></item><item>b <line></item>"
                         "<item>c</item></line><n><item>1</item><item>2</item><item>3</item>"
                         "</n></expansionlist></body></grammar>"));
}

// One Program read by eight threads at once, each with its own Generator. Run under
// ThreadSanitizer (scripts/tsan-check) this proves the sharing race-free; everywhere it
// proves the texts independent of the thread that makes them.
TEST(ThreadsTest, EightThreadsShareOneProgram) {
  const Program program = LineProgram();
  constexpr int kThreads = 8;
  constexpr std::uint32_t kTexts = 300;
  std::vector<std::string> expected;
  Generator alone(program, 2024);
  for (std::uint32_t k = 0; k < kTexts; ++k) expected.push_back(alone.Next());

  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&program, &made, t] {
      Generator generator(program, 2024);
      generator.Seek(static_cast<std::uint32_t>(t) % 3);  // overlapping, in different order
      for (std::uint32_t k = 0; k < kTexts; ++k) {
        made[static_cast<std::size_t>(t)].push_back(generator.TextAt(k));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(made[static_cast<std::size_t>(t)], expected) << "thread " << t;
  }
}

// One Generator whose const members eight threads call at once, in different orders and
// forms: each call makes its own text, whichever call holds the generator's workspace.
TEST(ThreadsTest, EightThreadsShareOneGeneratorThroughItsConstMembers) {
  constexpr int kThreads = 8;
  constexpr std::uint32_t kTexts = 300;
  const Generator shared(LineProgram(), 77);
  std::vector<std::string> expected;
  for (std::uint32_t k = 0; k < kTexts; ++k)
    expected.push_back(Generator(LineProgram(), 77).TextAt(k));

  std::vector<std::vector<std::string>> made(kThreads, std::vector<std::string>(kTexts));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared, &made, t] {
      std::vector<std::string>& mine = made[static_cast<std::size_t>(t)];
      for (std::uint32_t n = 0; n < kTexts; ++n) {
        const std::uint32_t k = (n * 7 + static_cast<std::uint32_t>(t) * 31) % kTexts;
        switch ((n + static_cast<std::uint32_t>(t)) % 3) {
          case 0: mine[k] = shared.TextAt(k); break;
          case 1: shared.TextAtInto(k, mine[k]); break;
          default: shared.WriteTextAt(k, [&mine, k](std::string_view piece) { mine[k] += piece; });
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(made[static_cast<std::size_t>(t)], expected) << "thread " << t;
  }
}

}  // namespace
}  // namespace Tarv
