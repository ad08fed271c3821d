// SPDX-License-Identifier: MIT
#include "gen/CText_Pipeline.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

// Lengths 1 to 40 bytes: "<word>" is a, b or c, and "<words>" 1 to 40 of them.
Program WordsProgram() {
  // `item` keeps growing and is never reset, so pass n adds an item of n "<word>" to `list`: the
  // first is "<word>", the third "<word><word><word>". As each word becomes one letter, the item
  // drawn sets the length of the text in bytes.
  std::string list;
  std::string item;
  for (int n = 1; n <= 40; ++n) {
    item += "<word>";
    list += "<item>" + item + "</item>";
  }
  return Compile(
      Source::FromString("w.tpl",
                         "<template><head><tarv_version>1</tarv_version><grammar_file>"
                         "w.grammar</grammar_file></head><body><words></body></template>"),
      Source::FromString("w.grammar",
                         "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>"
                         "<item><word></item><item><words></item></tokenlist><expansionlist>"
                         "<word><item>a</item><item>b</item><item>c</item></word><words>" +
                             list + "</words></expansionlist></body></grammar>"));
}

// What a run handed over: the bytes of its sink calls joined in the order they came, and the sum
// of their text counts. The two are kept apart, so a wrong count shows even when the bytes are
// right.
struct CCollected {
  std::string bytes;
  std::uint32_t texts = 0;
  std::optional<CText_Pipeline::CFailure> failure;
};

// The sink accepts whatever it gets, so a run made here ends only at the end of its range or at a
// text that fails. It writes to a local without a lock, which holds because Run calls the sink on
// the thread that called Run.
CCollected Collect(const CText_Pipeline& pipeline, CText_Pipeline::CRange range) {
  CCollected collected;
  collected.failure = pipeline.Run(range, [&](std::string_view records, std::uint32_t texts) {
    collected.bytes += records;
    collected.texts += texts;
    return true;
  });
  return collected;
}

TEST(CText_Pipeline, GivesTheTextsInIndexOrderWhateverTheThreads) {
  const Program program = WordsProgram();
  Generator generator(program, 5);
  // Matches the `first` of the range below, so both sides cover texts 100 to 5099.
  generator.Seek(100);
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += generator.Next() + "|";
  for (const unsigned jobs : {1U, 3U, 16U}) {
    const CText_Pipeline pipeline(program, Limits{}, CRecord_Format::Separated("|"), jobs);
    const CCollected collected = Collect(pipeline, {5, 100, 5000});
    EXPECT_FALSE(collected.failure);
    EXPECT_EQ(collected.texts, 5000U);
    // Compared inside EXPECT_TRUE, so that a mismatch prints the number of jobs and not two long
    // strings.
    EXPECT_TRUE(collected.bytes == expected) << jobs << " jobs";
  }
}

// Texts of two bytes or of 100,001 (<big> is ten <b3>, each ten <b2>, ... down to ten letters),
// about half of each, and about half of each ending in a line end: chunks end early at the
// large ones, which are written from their generators, and the texts after them are claimed
// again.
Program SmallAndLargeProgram() {
  std::string tokenList = "<item><text></item><item><big></item><item><end></item>";
  std::string sections =
      "<text><item>s<end></item><item><big><end></item></text>"
      "<end><item>.</item><item>\n</item></end>";
  // `below` is what the next level repeats ten times: the letter at first, then the token of the
  // level just made. So b0 is 10 letters, b1 100, b2 1,000 and b3 10,000, and after the loop
  // `below` is "<b3>", which makes <big> 100,000 letters; <end> adds the last byte.
  std::string below = "x";
  for (int level = 0; level <= 3; ++level) {
    const std::string name = "b" + std::to_string(level);
    tokenList += "<item><" + name + "></item>";
    sections += "<" + name + "><item>";
    for (int i = 0; i < 10; ++i) sections += below;
    sections += "</item></" + name + ">";
    below = "<" + name + ">";
  }
  sections += "<big><item>";
  for (int i = 0; i < 10; ++i) sections += below;
  sections += "</item></big>";
  return Compile(
      Source::FromString("s.tpl",
                         "<template><head><tarv_version>1</tarv_version><grammar_file>"
                         "s.grammar</grammar_file></head><body><text></body></template>"),
      Source::FromString("s.grammar",
                         "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" +
                             tokenList + "</tokenlist><expansionlist>" + sections +
                             "</expansionlist></body></grammar>"));
}

// A large traced text's record is written in pieces (CRecord_Format::Write), the same bytes.
TEST(CText_Pipeline, LargeTextsAmongSmallOnesKeepTheirOrderInEveryFormat) {
  const Program program = SmallAndLargeProgram();
  const Generator generator(program, 2);
  struct CCase {
    const char* name;
    CRecord_Format format;
    std::uint32_t count;
  };
  // A large text takes 11,113 expansions: <text>, <big> and <end>, then 10, 100, 1,000 and 10,000
  // for the levels b3 to b0. Its traced record is therefore many times longer than the text
  // itself.
  const CCase cases[] = {{"lines", CRecord_Format::Lines(), 300},
                         {"separated", CRecord_Format::Separated("\n"), 300},
                         {"json lines", CRecord_Format::JsonLines(), 300},
                         {"traced json lines", CRecord_Format::TracedJsonLines(), 40}};
  for (const CCase& c : cases) {
    std::string expected;
    std::size_t large = 0;
    for (std::uint32_t index = 0; index < c.count; ++index) {
      const std::string text = generator.TextAt(index);
      // Texts have 2 or 100,001 bytes, so more than 2 means a large one.
      large += text.size() > 2 ? 1 : 0;
      // The expected records are built one at a time, straight from the generator, with the index
      // and the text's own effective seed, not the run's seed 2.
      if (c.format.WantsTraces()) {
        c.format.Append(expected, index, EffectiveSeed(2, index), generator.TracedAt(index));
      } else {
        c.format.Append(expected, index, EffectiveSeed(2, index), text);
      }
    }
    // Integer division gives the bounds: of 300 texts 51 to 249 must be large, of 40 texts 7 to
    // 32. Without both kinds the chunks would not end early among small texts.
    ASSERT_GT(large, c.count / 6) << "pick a seed with large and small texts";
    ASSERT_LT(large, c.count * 5 / 6) << "pick a seed with large and small texts";
    for (const unsigned jobs : {1U, 3U, 16U}) {
      const CText_Pipeline pipeline(program, Limits{}, c.format, jobs);
      const CCollected collected = Collect(pipeline, {2, 0, c.count});
      EXPECT_FALSE(collected.failure);
      EXPECT_EQ(collected.texts, c.count) << c.name << ", " << jobs << " jobs";
      EXPECT_TRUE(collected.bytes == expected) << c.name << ", " << jobs << " jobs";
    }
  }
}

TEST(CText_Pipeline, StopsAtTheFirstTextThatFailsWithEveryTextBeforeIt) {
  const Program program = WordsProgram();
  Limits limits;
  limits.maxTextBytes = 38;  // texts of 39 and 40 words fail: about one in twenty
  // This generator is given no limits, so it returns the overlong text that the pipeline must
  // refuse.
  Generator generator(program, 8);
  std::string expected;
  std::uint32_t failing = 0;
  // The loop stops before appending the overlong text. As it counts from index 0, `failing` is
  // both the index of that text and the number of texts before it, which is why it is compared
  // with both below.
  for (;; ++failing) {
    const std::string text = generator.Next();
    if (text.size() > limits.maxTextBytes) break;
    expected += text + "\n";
  }
  ASSERT_GT(failing, 0U) << "pick a seed whose first text passes";
  for (const unsigned jobs : {1U, 8U}) {
    const CText_Pipeline pipeline(program, limits, CRecord_Format::Separated("\n"), jobs);
    // The range goes far past the failure, so with 8 jobs later texts may already be made when it
    // is found; none of them may reach the sink.
    const CCollected collected = Collect(pipeline, {8, 0, 100000});
    ASSERT_TRUE(collected.failure);
    EXPECT_EQ(collected.failure->index, failing);
    EXPECT_EQ(collected.texts, failing);
    EXPECT_TRUE(collected.bytes == expected);
  }
}

TEST(CText_Pipeline, ASinkThatRefusesEndsTheRun) {
  const CText_Pipeline pipeline(WordsProgram(), Limits{}, CRecord_Format::Separated("\n"), 4);
  int calls = 0;
  // Accepts two calls and refuses the third. A million texts of about 21 bytes with their
  // separator fill some 330 chunks of 64 KiB, so the refusal comes long before the range ends, and
  // it is not reported as a failure.
  const auto failure =
      pipeline.Run({1, 0, 1000000}, [&](std::string_view, std::uint32_t) { return ++calls < 3; });
  EXPECT_FALSE(failure);
  EXPECT_EQ(calls, 3);
}

TEST(CText_Pipeline, NoTextsIsNoCall) {
  const CText_Pipeline pipeline(WordsProgram(), Limits{}, CRecord_Format::JsonLines(), 4);
  // A count of 0 is an empty range wherever it starts, here at 7.
  EXPECT_EQ(Collect(pipeline, {1, 7, 0}).texts, 0U);
}

}  // namespace
}  // namespace Tarv
