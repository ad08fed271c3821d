// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarv/tarv.h"
#include "testsupport/CTest_Files.h"
#include "testsupport/Faketime.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

const std::string kTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>meet.grammar</grammar_file>"
    "</head>\n<body><greeting>, <name>! <named<hero><name>> met <hero>.</body></template>\n";
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
    "<tokenlist><item><greeting></item><item><name></item></tokenlist>\n"
    "<expansionlist>\n"
    "<greeting><item>Hello</item><item>Hi</item><item>Hey</item><item>Good day</item></greeting>\n"
    "<name><item>Ann</item><item>Bob</item><item>Cy</item><item>Dee</item><item>Eve</item></name>\n"
    "</expansionlist></body></grammar>\n";

Program MeetProgram() {
  return Compile(Source::FromString("meet.tpl", kTemplate),
                 Source::FromString("meet.grammar", kGrammar));
}

// The text that the tarv program writes for the pair, run after `prefix` (faketime sets its
// clock) with `switches`.
std::string TarvText(const CTest_Files& files, const std::string& prefix,
                     const std::string& switches) {
  files.Write("meet.tpl", kTemplate);
  files.Write("meet.grammar", kGrammar);
  const std::string out = files.Path("out.txt");
  std::filesystem::remove(out);  // so that a run that wrote nothing shows as one
  // An instrumented tarv takes faketime's preloaded library as long as the order of
  // libraries is not checked.
  const std::string command =
      "cd '" + files.Dir().string() + "' && ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " +
      prefix + " '" + TARV_PROGRAM + "' " + switches + " /t meet.tpl /o out.txt >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return CTest_Files::Read(out);
}

using Testing::FaketimeAt;

TEST(GeneratorTest, TextZeroOfTheFixedSeedIsTheTextOfPseudoRandomMode) {
  const CTest_Files files;
  Generator generator(MeetProgram(), 1234567);
  EXPECT_EQ(generator.Next(), TarvText(files, "", "/p"));
}

TEST(GeneratorTest, TextKOfSeedSIsTarvsTextAtTheClockTheSeedRuleGives) {
#ifdef TARV_SANITIZED
  GTEST_SKIP() << "faketime's preloaded clock hangs a sanitized tarv";
#endif
  const CTest_Files files;
  const Program program = MeetProgram();
  struct CCase {
    std::uint32_t seed;
    std::uint32_t index;
  };
  // 4294967000 + m(1) wraps past 2^32.
  const CCase cases[] = {{42, 0}, {42, 1}, {42, 2}, {42, 999999}, {4294967000U, 1}, {7, 3}};
  for (const CCase& c : cases) {
    const std::uint32_t clock = EffectiveSeed(c.seed, c.index);
    const std::string expected = TarvText(files, FaketimeAt(clock), "");
    ASSERT_FALSE(expected.empty()) << "no faketime run at " << clock;
    EXPECT_EQ(Generator(program, c.seed).TextAt(c.index), expected)
        << "seed " << c.seed << " index " << c.index;
  }
}

TEST(GeneratorTest, StepsThroughTheTextsOfItsSeed) {
  const Program program = MeetProgram();
  Generator generator(program, 99);
  const std::string first = generator.Next();
  const std::string second = generator.Next();
  EXPECT_EQ(generator.Index(), 2U);
  EXPECT_EQ(first, generator.TextAt(0));
  EXPECT_EQ(second, generator.TextAt(1));
  EXPECT_EQ(generator.Index(), 2U) << "TextAt does not move the index";
  generator.Seek(1);
  EXPECT_EQ(generator.Next(), second);
  // Bit 31 of a seed never reaches a draw.
  EXPECT_EQ(Generator(program, 99U + 0x80000000U).TextAt(5), generator.TextAt(5));
  // Different indexes give different texts now and then: the pair has 4 * 5 * 5 of them.
  int differing = 0;
  for (std::uint32_t k = 1; k < 20; ++k) differing += generator.TextAt(k) != first ? 1 : 0;
  EXPECT_GT(differing, 10);
}

// A Generator keeps its working memory from text to text: each text, even one right after
// a text that failed, is the text a new Generator gives, and so is each text of a copy.
TEST(GeneratorTest, AReusedGeneratorGivesEachTextAsANewOneDoes) {
  const Program program = MeetProgram();
  std::vector<std::size_t> lengths;
  for (std::uint32_t k = 0; k < 40; ++k) lengths.push_back(Generator(program, 7).TextAt(k).size());
  std::sort(lengths.begin(), lengths.end());
  Limits someFail;
  someFail.maxTextBytes = lengths[lengths.size() / 2];
  const auto textOrFailure = [](const Generator& generator, std::uint32_t index) {
    try {
      return generator.TextAt(index);
    } catch (const Error&) {
      return std::string("(failed)");
    }
  };
  Generator reused(program, 7, someFail);
  int failed = 0;
  for (std::uint32_t k = 0; k < 40; ++k) {
    const std::string text = textOrFailure(reused, k);
    failed += text == "(failed)" ? 1 : 0;
    EXPECT_EQ(text, textOrFailure(Generator(program, 7, someFail), k)) << "text " << k;
  }
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, 40);
  const Generator copy = reused;
  for (std::uint32_t k = 0; k < 40; ++k)
    EXPECT_EQ(textOrFailure(copy, k), textOrFailure(reused, k)) << k;
}

// <l5> is ten <l4>, and so on down to 100,000 words of 5 or 6 bytes: texts of about
// 575 KB, past what a generator keeps of a spare buffer.
Program LargeTextsProgram() {
  return Compile(
      Source::FromString("large.tpl",
                         "<template><head><tarv_version>1</tarv_version><grammar_file>"
                         "large.grammar</grammar_file></head><body><l5><l5></body></template>"),
      Source::FromString("large.grammar", Testing::LayeredWordsGrammar(5)));
}

TEST(GeneratorTest, AViewOfALargeTextIsTheTextWhateverFailedBeforeIt) {
  const Program program = LargeTextsProgram();
  std::vector<std::string> texts;
  for (std::uint32_t k = 0; k < 8; ++k) texts.push_back(Generator(program, 9).TextAt(k));
  std::vector<std::size_t> lengths;
  for (const std::string& text : texts) lengths.push_back(text.size());
  std::sort(lengths.begin(), lengths.end());
  Limits someFail;
  someFail.maxTextBytes = lengths[lengths.size() / 2];
  Generator reused(program, 9, someFail);
  for (std::uint32_t k = 0; k < 8; ++k) {
    const bool fits = texts[k].size() <= someFail.maxTextBytes;
    try {
      EXPECT_TRUE(reused.TextViewAt(k) == texts[k]) << "text " << k;
      EXPECT_TRUE(fits) << "text " << k;
    } catch (const Error&) {
      EXPECT_FALSE(fits) << "text " << k;
    }
  }
}

TEST(GeneratorTest, ATextThatFailsThrowsErrorNamingItsIndexAndSeed) {
  const Program program =
      Compile(Source::FromString("meet.tpl", kTemplate),
              Source::FromString("meet.grammar",
                                 "<grammar><head><tarv_version>1</tarv_version></head><body>"
                                 "<tokenlist><item><greeting></item></tokenlist><expansionlist>"
                                 "<greeting><item>Hi</item></greeting></expansionlist></body>"
                                 "</grammar>"));
  Generator generator(program, 5);
  try {
    generator.Next();
    FAIL() << "<name> is not in the grammar";
  } catch (const Error& error) {
    ASSERT_FALSE(error.Diagnostics().empty());
    const Diagnostic& first = error.Diagnostics().front();
    EXPECT_EQ(first.severity, Severity::kError);
    EXPECT_EQ(first.check, "generation-failed");
    EXPECT_EQ(first.file, "meet.tpl");
    EXPECT_NE(first.message.find("text 0 of seed 5"), std::string::npos) << first.message;
    EXPECT_NE(std::string(error.what()).find("meet.tpl"), std::string::npos) << error.what();
  }
  EXPECT_EQ(generator.Index(), 1U) << "the index moves on past a failed text";
}

TEST(GeneratorTest, LimitsAreTheCallersAndAnEmptyTextComesBackEmpty) {
  Limits tight;
  tight.maxTextBytes = 4;
  EXPECT_THROW(Generator(MeetProgram(), 1, tight).Next(), Error);
  const Program empty = Compile(
      Source::FromString("e.tpl",
                         "<template><head><tarv_version>1</tarv_version><grammar_file>e.g"
                         "</grammar_file></head><body><nothing></body></template>"),
      Source::FromString("e.g",
                         "<grammar><head><tarv_version>1</tarv_version></head><body>"
                         "<tokenlist><item><nothing></item></tokenlist><expansionlist>"
                         "<nothing><item></item></nothing></expansionlist></body></grammar>"));
  EXPECT_EQ(Generator(empty, 1).Next(), "");
  int pieces = 0;
  Generator(empty, 1).WriteTextAt(0, [&pieces](std::string_view) { ++pieces; });
  EXPECT_EQ(pieces, 0) << "an empty text gives no piece";
}

// The check of the Error that `text` throws, or "none".
template <typename Text>
std::string CheckThrownBy(const Text& text) {
  try {
    text();
  } catch (const Error& error) {
    return error.Diagnostics().size() == 1 ? error.Diagnostics()[0].check : "more than one";
  }
  return "none";
}

// What is left of a moved Program or Generator is still an object: using it is a mistake
// that the caller hears of, not a crash.
TEST(GeneratorTest, AMovedFromGeneratorOrProgramThrowsErrorInsteadOfCrashing) {
  Generator moved(MeetProgram(), 1);
  Generator taker(std::move(moved));
  Generator assigned(MeetProgram(), 2);
  assigned = std::move(taker);
  Program program = MeetProgram();
  const Program kept = std::move(program);
  Generator fromMovedProgram(program, 3);
  for (Generator* left : {&moved, &taker, &fromMovedProgram}) {
    EXPECT_EQ(CheckThrownBy([&] { left->Next(); }), "moved-from");
    EXPECT_EQ(CheckThrownBy([&] { left->TextAt(7); }), "moved-from");
    EXPECT_EQ(CheckThrownBy([&] { Generator(*left).Next(); }), "moved-from");
  }
  EXPECT_EQ(assigned.Next(), Generator(kept, 1).Next());
}

// Each way of asking for a text, as one function: the text of `index` and nothing else.
struct CForm {
  const char* name;
  std::string (*text)(Generator& generator, std::uint32_t index);
};

// The pieces that `write` (WriteTextAt or StreamTextAt) hands over for text `index`, joined;
// none may be empty.
std::string Joined(const Generator& g,
                   void (Generator::*write)(std::uint32_t, const Generator::TextSink&) const,
                   std::uint32_t index) {
  std::string text;
  (g.*write)(index, [&text](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    text += piece;
  });
  return text;
}

const CForm kForms[] = {
    {"Next",
     [](Generator& g, std::uint32_t k) {
       g.Seek(k);
       return g.Next();
     }},
    {"NextInto",
     [](Generator& g, std::uint32_t k) {
       std::string text = "left from before";
       g.Seek(k);
       g.NextInto(text);
       return text;
     }},
    {"TextAt", [](Generator& g, std::uint32_t k) { return g.TextAt(k); }},
    {"TextAtInto",
     [](Generator& g, std::uint32_t k) {
       std::string text(1000, 'x');
       g.TextAtInto(k, text);
       return text;
     }},
    {"WriteTextAt",
     [](Generator& g, std::uint32_t k) { return Joined(g, &Generator::WriteTextAt, k); }},
    {"TextViewAt", [](Generator& g, std::uint32_t k) { return std::string(g.TextViewAt(k)); }},
    {"StreamTextAt",
     [](Generator& g, std::uint32_t k) { return Joined(g, &Generator::StreamTextAt, k); }},
};

TEST(GeneratorTest, EveryFormGivesTheTextOfANewGenerator) {
  for (const auto& [pair, program] :
       {std::pair{"meet", MeetProgram()}, std::pair{"large", LargeTextsProgram()}}) {
    for (const CForm& form : kForms) {
      Generator reused(program, 11);
      for (std::uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(form.text(reused, k), Generator(program, 11).TextAt(k))
            << form.name << ", text " << k << " of " << pair;
      }
    }
  }
}

TEST(GeneratorTest, AnIndexPastTheLastTextThrowsErrorUnderTheTemplatesName) {
  Generator generator(MeetProgram(), 3);
  for (const std::uint32_t index : {kLastTextIndex + 1, 0xFFFFFFFFU}) {
    for (const CForm& form : kForms) {
      try {
        form.text(generator, index);
        ADD_FAILURE() << form.name << " gave text " << index;
      } catch (const Error& error) {
        ASSERT_EQ(error.Diagnostics().size(), 1U) << form.name;
        const Diagnostic& refused = error.Diagnostics()[0];
        EXPECT_EQ(refused.check, "index-out-of-range") << form.name;
        EXPECT_EQ(refused.file, "meet.tpl") << form.name;
        EXPECT_EQ(refused.message, "text " + std::to_string(index) +
                                       " of seed 3 is out of range: a seed has texts 0 to "
                                       "2147483647")
            << form.name;
      }
    }
  }
  EXPECT_NO_THROW(generator.TextAt(kLastTextIndex));
}

// The string a text is written into keeps its memory, so a loop over many texts allocates
// once; a text that fails leaves it as it was.
TEST(GeneratorTest, WritingIntoAStringKeepsItsCapacityAndAFailureLeavesIt) {
  Generator generator(MeetProgram(), 4);
  std::string text;
  text.reserve(4096);
  const char* const memory = text.data();
  for (std::uint32_t k = 0; k < 20; ++k) {
    generator.NextInto(text);
    EXPECT_EQ(text, generator.TextAt(k)) << k;
    generator.TextAtInto(k + 100, text);
    EXPECT_EQ(text, generator.TextAt(k + 100)) << k;
  }
  EXPECT_EQ(text.data(), memory);
  Limits tight;
  tight.maxTextBytes = 4;
  const Generator failing(MeetProgram(), 4, tight);
  text = "kept";
  EXPECT_THROW(failing.TextAtInto(0, text), Error);
  EXPECT_EQ(text, "kept");
  bool called = false;
  EXPECT_THROW(failing.WriteTextAt(0, [&called](std::string_view) { called = true; }), Error);
  EXPECT_FALSE(called) << "a text that fails gives no piece";
}

// A streamed text comes in pieces as it is made; one that fails throws after the pieces it
// gave, and the generator fails it again the same way.
TEST(GeneratorTest, AStreamedTextComesInPiecesAndOneThatFailsThrowsAfterThem) {
  const Program program = LargeTextsProgram();
  const std::string whole = Generator(program, 9).TextAt(0);
  ASSERT_GT(whole.size(), std::size_t{1} << 20) << "a text of several pieces";
  std::size_t pieces = 0;
  std::string streamed;
  Generator(program, 9).StreamTextAt(0, [&](std::string_view piece) {
    ++pieces;
    streamed += piece;
  });
  EXPECT_TRUE(streamed == whole);
  EXPECT_GT(pieces, 2U);
  Limits tight;
  tight.maxTextBytes = whole.size() - 1;
  const Generator failing(program, 9, tight);
  std::size_t given = 0;
  EXPECT_THROW(failing.StreamTextAt(0, [&](std::string_view piece) { given += piece.size(); }),
               Error);
  EXPECT_GT(given, 0U) << "the pieces before the failure were given";
  EXPECT_LE(given, tight.maxTextBytes);
  std::string again;
  EXPECT_THROW(failing.StreamTextAt(0, [&](std::string_view piece) { again += piece; }), Error);
  EXPECT_EQ(again.size(), given);
  EXPECT_TRUE(again == whole.substr(0, given));
}

// What a sink throws reaches the caller unchanged, and the generator makes its next text
// as before.
TEST(GeneratorTest, WhatASinkThrowsPropagatesAndTheGeneratorGoesOn) {
  struct CSink_Failed {
    std::string seen;
  };
  const Generator generator(LargeTextsProgram(), 9);
  for (std::uint32_t k = 0; k < 3; ++k) {
    try {
      generator.WriteTextAt(
          k, [](std::string_view piece) { throw CSink_Failed{std::string(piece.substr(0, 8))}; });
      ADD_FAILURE() << "the sink's exception was swallowed";
    } catch (const CSink_Failed& failed) {
      EXPECT_EQ(failed.seen, generator.TextAt(k).substr(0, 8)) << k;
    }
  }
  EXPECT_EQ(generator.TextAt(3), Generator(LargeTextsProgram(), 9).TextAt(3));
  // A sink may ask the same generator for another text while it holds a piece of this one.
  std::string inner;
  std::string outer;
  generator.WriteTextAt(4, [&](std::string_view piece) {
    inner = generator.TextAt(5);
    outer += piece;
  });
  EXPECT_EQ(outer, Generator(LargeTextsProgram(), 9).TextAt(4));
  EXPECT_EQ(inner, Generator(LargeTextsProgram(), 9).TextAt(5));
}

}  // namespace
}  // namespace Tarv
