// SPDX-License-Identifier: MIT
#include "generator/CText_Generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/COutput_Channel.h"
#include "generator/CRandom.h"
#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Manager.h"
#include "tagfile/CInput_File.h"
#include "template/CTemplate.h"

namespace Tarv {
namespace {

using namespace std::string_literals;

// Every new generator starts its random source from this seed.
constexpr std::uint32_t kSeed = 1234567;

// One segment as a test writes it.
struct CPiece {
  // False marks a token, whose text keeps its angle brackets. Both fields go unchanged into
  // AddSegment.
  bool literal;
  std::string text;
};

CPiece Literal(std::string text) { return CPiece{true, std::move(text)}; }
CPiece Token(std::string text) { return CPiece{false, std::move(text)}; }

// Splits text as the loaders do: a token runs from "<" to the ">" that balances it, so a
// compound token stays whole; every other byte is literal.
std::vector<CPiece> Split(const std::string& text) {
  // The text a, then a token b wrapping a token c, then d splits into three pieces: literal a, the
  // whole of b with c inside it, and literal d.
  std::vector<CPiece> segments;
  std::string piece;
  // Counts the brackets open at this point; a piece can end as a token only when this returns to
  // 0.
  int depth = 0;
  for (const char c : text) {
    // The increment stands before the empty test so that it runs for every opening bracket, nested
    // ones included. With the tests swapped, a token at the start of the text would go uncounted
    // and its closing bracket would not end it.
    if (c == '<' && depth++ == 0 && !piece.empty()) {
      segments.push_back(Literal(std::exchange(piece, "")));
    }
    piece += c;
    // The test for a depth above 0 leaves a closing bracket with no partner in the literal text
    // and keeps the count from going negative.
    if (c == '>' && depth > 0 && --depth == 0) {
      segments.push_back(Token(std::exchange(piece, "")));
    }
  }
  // A token left open at the end of the text lands here too, as a literal. An empty text gives no
  // segments at all, which is how an empty expansion is made.
  if (!piece.empty()) segments.push_back(Literal(piece));
  return segments;
}

struct CTokenRule {
  std::string name;
  // Left empty, this still gives the token a tree in the grammar, but one with nothing to choose
  // from. That is a different failure from a token the grammar lacks.
  std::vector<std::string> expansions;  // each split into segments
};

// The Add calls take no handle: an expansion joins the tree added last and a segment joins the
// expansion added last, so the nesting of these loops is what puts each piece in its place.
CGrammar MakeGrammar(const std::vector<CTokenRule>& tokens) {
  CGrammar grammar;
  for (const CTokenRule& rule : tokens) {
    grammar.AddTokenTree(rule.name);
    for (const std::string& text : rule.expansions) {
      grammar.AddExpansion();
      for (const CPiece& piece : Split(text)) grammar.AddSegment(piece.literal, piece.text);
    }
  }
  return grammar;
}

// Taking pieces rather than a string lets a test mark any bytes as a token, even ones that Split
// would cut differently or treat as literal.
CTemplate MakeTemplate(const std::vector<CPiece>& body) {
  CTemplate result;
  for (const CPiece& piece : body) result.AddSegment(piece.literal, piece.text);
  return result;
}

CTemplate MakeTemplate(const std::string& body) { return MakeTemplate(Split(body)); }

// The value that a fresh generator's next draw takes after `draws` draws.
std::uint32_t DrawAfter(int draws) {
  // A second source with the same seed runs in step with the generator's. DrawAfter(0) is the
  // first value, 1150, and DrawAfter(2) is the third, 2640.
  CRandom random(kSeed);
  for (int i = 0; i < draws; ++i) random.Next();
  return random.Next();
}

// Takes the generator's next draw and returns it: a token with one expansion per value
// writes the value itself.
std::uint32_t NextDraw(CText_Generator& generator) {
  // Static, so the grammar with its 32768 expansions is built once for all the tests that ask for
  // a draw.
  static const CGrammar probe = [] {
    CGrammar grammar;
    grammar.AddTokenTree("<probe>");
    // Draw r selects expansion r modulo the count, so with 32768 expansions a draw below that
    // comes back unchanged: 1150 writes the text 1150.
    for (int value = 0; value < 32768; ++value) {
      grammar.AddExpansion();
      grammar.AddSegment(true, std::to_string(value));
    }
    return grammar;
  }();
  // This replaces the generator's text and uses up one draw, so a test must read its own text
  // before it calls NextDraw.
  generator.Generate(MakeTemplate("<probe>"), probe);
  return static_cast<std::uint32_t>(std::stoul(std::string(generator.GetText())));
}

// From the seed the draws run 1150, 4571, 2640, 11774, ...: even, odd, even, even for
// <coin>, and 1, 2, 0, 2 modulo 3 for <name>.
const CGrammar& BaseGrammar() {
  // The expected texts and draw counts below depend on these lists. A token with a single
  // expansion takes no draw, so adding a second one to hero or one would shift every later choice
  // in a body that uses it. The ghost token that lost leads to is left out on purpose, and void is
  // known but has no expansions.
  static const CGrammar grammar = MakeGrammar({
      {"<name>", {"Ann", "Bob", "Cy"}},
      {"<greet>", {"Hello <name>", "Hi <name>"}},
      {"<coin>", {"h", "t"}},
      {"<one>", {"x"}},
      {"<pet>", {"cat", "dog"}},
      {"<hero>", {"Zed"}},
      {"<intro>", {"I am <hero>"}},
      {"<pick>", {"[<coin>]", "(<coin>)"}},
      {"<empty>", {""}},
      {"<nul>", {"\0"s}},
      {"<void>", {}},
      {"<wrap>", {"a<void>"}},
      {"<lost>", {"ok", "<ghost>"}},
  });
  return grammar;
}

TEST(TextGeneratorTest, WorkedExampleSystematicStepsNestedTokensToo) {
  const CGrammar grammar =
      MakeGrammar({{"<name>", {"Ann", "Bob", "Cy"}}, {"<greet>", {"Hello <name>", "Hi <name>"}}});
  // The number of each use also picks inside the expansion. Use 2 takes greeting 2 mod 2 = 0 and
  // name 2 mod 3 = 2, which gives Hello Cy.
  const CTemplate body = MakeTemplate({Token("<systematic<g><greet>>"), Literal(" / "),
                                       Token("<g>"), Literal(" / "), Token("<g>")});

  CText_Generator generator;
  generator.Generate(body, grammar);
  EXPECT_EQ(generator.GetText(), "Hello Ann / Hi Bob / Hello Cy");
  EXPECT_EQ(NextDraw(generator), DrawAfter(0)) << "systematic expansion takes no draw";
}

TEST(TextGeneratorTest, WorkedExampleNamedRepeatsOneDrawOfSeven) {
  // Ends as the count of values that come before the first 7, which is how many draws have to be
  // spent to make 7 the next one.
  int sevenAt = 0;
  for (CRandom random(kSeed); random.Next() != 7;) ++sevenAt;
  CText_Generator generator;
  // Spend the draws before the 7 on a coin per draw, whose faces write nothing.
  const CGrammar silentCoin = MakeGrammar({{"<coin>", {"", ""}}});
  // Two expansions are needed even though both are empty, because a token with only one would take
  // no draw. The resulting text is empty, so GetText must not be called here.
  generator.Generate(MakeTemplate(std::vector<CPiece>(sevenAt, Token("<coin>"))), silentCoin);

  const CTemplate body =
      MakeTemplate({Token("<named<hero><name>>"), Literal(" met "), Token("<hero>")});
  generator.Generate(body, BaseGrammar());
  EXPECT_EQ(generator.GetText(), "Bob met Bob");  // 7 mod 3 = 1
  EXPECT_EQ(NextDraw(generator), DrawAfter(sevenAt + 1)) << "the alias takes no draw";
}

struct CGenerateCase {
  const char* name;
  std::string body;
  std::string text;
  int draws;  // how many values the call takes from the random source
};

TEST(TextGeneratorTest, GeneratesEachBodyWithItsDraws) {
  // In the nested case the draws are 1150, 4571 and 2640. The first is even and picks the square
  // brackets, the second is odd and writes t inside them, and only then does the last coin take
  // the third and write h. The hidden token case shows that an alias holds in the template body
  // alone: the hero inside intro still comes from the grammar and writes Zed.
  const std::vector<CGenerateCase> cases = {
      {"literal only", "Plain\r\ntext, no tokens.\r\n", "Plain\r\ntext, no tokens.\r\n", 0},
      {"zero bytes pass", "a\0b<nul>"s, "a\0b\0"s, 0},
      {"one expansion takes no draw", "<one><coin><coin>", "xht", 2},
      {"draw r selects r mod n", "<name> <name> <name>", "Bob Cy Ann", 3},
      {"nested draws come first", "<pick> <coin>", "[t] h", 3},
      {"empty expansion", "<empty>|<one>", "|x", 0},
      {"systematic 0 1 0 1", "<systematic<g><coin>> <g> <g> <g>", "h t h t", 0},
      {"systematic number nests", "<systematic<p><pick>><p><p>", "[h](t)[h]", 0},
      {"systematic of one expansion", "<systematic<o><one>><o><o>", "xxx", 0},
      {"named repeats", "<named<h><name>> <h> <h>", "Bob Bob Bob", 1},
      {"later named alias wins", "<named<h><name>> <h> <named<h><pet>> <h>", "Bob Bob dog dog", 2},
      {"systematic after named", "<named<h><name>> <h> <systematic<h><greet>> <h>",
       "Bob Bob Hello Ann Hi Bob", 1},
      {"named after systematic", "<systematic<h><coin>> <h> <named<h><name>> <h>", "h t Bob Bob",
       1},
      {"alias hides grammar token", "<named<hero><name>> <hero> <intro>", "Bob Bob I am Zed", 1},
      {"alias named as its target", "<named<name><name>> <name>", "Bob Bob", 1},
      {"alias before its compound", "<hero> <named<hero><name>> <hero>", "Zed Bob Bob", 1},
      {"systematic alias later random", "<systematic<c><coin>><c> <coin>", "ht h", 1},
      {"named empty text repeated first", "<named<e><empty>><e>|", "|", 0},
  };
  for (const CGenerateCase& c : cases) {
    // A new generator for each case starts the draws at 1150 again, so no case depends on the ones
    // before it.
    CText_Generator generator;
    generator.Generate(MakeTemplate(c.body), BaseGrammar());
    EXPECT_EQ(generator.GetText(), c.text) << c.name;
    // Checks the number of draws as well as the text, since a draw too many or too few may not
    // show in the text itself.
    EXPECT_EQ(NextDraw(generator), DrawAfter(c.draws)) << c.name;
  }
}

struct CFailureCase {
  const char* name;
  std::string body;
};

TEST(TextGeneratorTest, FailingBodiesKeepTheEarlierText) {
  // Some of these fail only on their second token. The first lost draws 1150, even, and writes ok;
  // the second draws 4571, odd, and reaches the missing ghost. The systematic use of lost likewise
  // succeeds with number 0 and fails with number 1.
  const std::vector<CFailureCase> cases = {
      {"missing simple token", "Start <ghost>"},
      {"missing token in a drawn expansion", "<lost><lost>"},
      {"missing named target", "<named<h><ghost>>"},
      {"missing systematic target", "<systematic<h><ghost>>"},
      {"later systematic use reaches missing", "<systematic<l><lost>> <l>"},
      {"alias before its compound, not in grammar", "<c> <systematic<c><coin>>"},
      {"target is itself compound", "<named<h><named<x><name>>>"},
      {"capitalised named", "<Named<h><name>>"},
      {"capitalised systematic", "<Systematic<h><name>>"},
      {"unknown keyword", "<random<h><name>>"},
      {"empty keyword", "<<h><name>>"},
      {"no expansions", "<void>"},
      {"no expansions, nested", "<wrap>"},
      {"no expansions, named", "<named<v><void>>"},
      {"no expansions, systematic", "<systematic<v><void>>"},
  };
  for (const CFailureCase& c : cases) {
    CText_Generator generator;
    // Gives the failing call an earlier text, so that the last check can tell a text left alone
    // from one cut short or emptied.
    generator.Generate(MakeTemplate("kept"), BaseGrammar());
    EXPECT_THROW(generator.Generate(MakeTemplate(c.body), BaseGrammar()),
                 CText_Generator::GenerateError)
        << c.name;
    EXPECT_EQ(generator.GetText(), "kept") << c.name;
  }
}

TEST(TextGeneratorTest, TokenNeitherSimpleNorCompoundFails) {
  for (const std::string token :
       {"", "<", "noun", "<noun", "noun>", "<a><b>", "<no<un>", "<k<a>b>", "<k<a>>"}) {
    CText_Generator generator;
    // The pieces go in directly because Split would never make these tokens: it would read noun as
    // literal text and a pair of tokens side by side as two segments.
    EXPECT_THROW(generator.Generate(MakeTemplate({Token(token)}), BaseGrammar()),
                 CText_Generator::GenerateError)
        << token;
  }
}

TEST(TextGeneratorTest, EmptyTextMakesGetTextFail) {
  CText_Generator generator;
  EXPECT_THROW(generator.GetText(), CText_Generator::GenerateError) << "nothing generated yet";
  // The vector type is spelled out because bare braces would fit both overloads of MakeTemplate.
  generator.Generate(MakeTemplate(std::vector<CPiece>{}), BaseGrammar());
  EXPECT_THROW(generator.GetText(), CText_Generator::GenerateError) << "empty body";
  // A full text comes first to show that a successful but empty one replaces it, unlike a failed
  // call, which keeps the old text.
  generator.Generate(MakeTemplate("full"), BaseGrammar());
  generator.Generate(MakeTemplate("<empty>"), BaseGrammar());
  EXPECT_THROW(generator.GetText(), CText_Generator::GenerateError) << "empty expansion";
}

TEST(TextGeneratorTest, EachCallStartsWithoutBindingsAndTheSequenceGoesOn) {
  // One generator makes both texts. The first takes 1150, which is 1 modulo 3, for Bob; the second
  // takes 4571, which is 2 modulo 3, for Cy. Its hero is looked up in the grammar, as the binding
  // ended with the first call.
  CText_Generator generator;
  generator.Generate(MakeTemplate("<named<hero><name>>"), BaseGrammar());
  EXPECT_EQ(generator.GetText(), "Bob");
  generator.Generate(MakeTemplate("<hero> <name>"), BaseGrammar());
  EXPECT_EQ(generator.GetText(), "Zed Cy");
}

// Each shape runs into another limit: the work done, the text's size, the pending work.
TEST(TextGeneratorTest, NeverEndingGrammarEndsWithGenerateError) {
  // The loop token neither writes nor adds pending work, so only the count of expansions stops it.
  // Each fork leaves one more token waiting than before. The back token ends at number 0, but
  // number 1 picks its second expansion, which carries the same number into itself again.
  const std::vector<CFailureCase> cases = {
      {"token only leads to itself", "<loop>"},
      {"text grows forever", "<grow>"},
      {"token leads to two copies of itself", "<fork>"},
      {"systematic number leads back to itself", "<systematic<s><back>><s>"},
  };
  const CGrammar grammar = MakeGrammar({
      {"<loop>", {"<loop>"}},
      {"<grow>", {std::string(4096, 'a') + "<grow>"}},
      {"<fork>", {"<fork><fork>"}},
      {"<back>", {"end", "<back>"}},
  });
  for (const CFailureCase& c : cases) {
    // The limits stay at their defaults, so this also shows that those stop each grammar in a
    // bearable time.
    CText_Generator generator;
    EXPECT_THROW(generator.Generate(MakeTemplate(c.body), grammar), CText_Generator::GenerateError)
        << c.name;
  }
}

TEST(TextGeneratorTest, LongChainExpandsWithoutRecursion) {
  constexpr int kLength = 100'000;
  std::vector<CTokenRule> before;  // <t0> -> a<t1> -> ... : text before each token
  std::vector<CTokenRule> after;   // <u0> -> <u1>a -> ... : every "a" waits on the work list
  for (int i = 0; i < kLength; ++i) {
    const std::string next = std::to_string(i + 1);
    before.push_back({"<t" + std::to_string(i) + ">", {"a<t" + next + ">"}});
    after.push_back({"<u" + std::to_string(i) + ">", {"<u" + next + ">a"}});
  }
  // The loop's last rule, number 99999, points to token 100000, which needs a rule of its own to
  // end the chain.
  before.push_back({"<t" + std::to_string(kLength) + ">", {"end"}});
  after.push_back({"<u" + std::to_string(kLength) + ">", {"end"}});
  const std::string as(kLength, 'a');

  const CGrammar textFirst = MakeGrammar(before);
  CText_Generator generator;
  generator.Generate(MakeTemplate("<t0>"), textFirst);
  EXPECT_EQ(generator.GetText(), as + "end");
  generator.Generate(MakeTemplate("<u0>"), MakeGrammar(after));
  EXPECT_EQ(generator.GetText(), "end" + as);
  // Every token here has one expansion, so numbers 0 and 1 both select it and the two uses write
  // the same text.
  generator.Generate(MakeTemplate("<systematic<s><t0>><s>"), textFirst);
  EXPECT_EQ(generator.GetText(), as + "end" + as + "end");
}

// The same rules as a grammar file, loaded as tarv loads one: its tokens are linked to their
// trees and its word lists packed.
CGrammar LoadGrammar(const std::vector<CTokenRule>& tokens) {
  std::string tokenList;
  std::string expansionList;
  for (const CTokenRule& rule : tokens) {
    tokenList += "<item>" + rule.name + "</item>";
    expansionList += rule.name;
    for (const std::string& text : rule.expansions) expansionList += "<item>" + text + "</item>";
    // Dropping the first character of the name leaves it with its closing bracket, which completes
    // the end tag begun by the slash.
    expansionList += "</" + rule.name.substr(1);
  }
  CGrammar_Manager manager;
  // The manager must be given the file before LoadGrammar is called on it.
  manager.UseGrammar(CInput_File::FromBytes(
      "rules.grammar", "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" +
                           tokenList + "</tokenlist><expansionlist>" + expansionList +
                           "</expansionlist></body></grammar>"));
  COutput_Channel log;
  manager.LoadGrammar(log);
  // Returned by value, so the grammar outlives the manager, which ends with this function.
  return manager.GetGrammar();
}

// Generation takes the words of a loaded grammar's word lists in line, a window of segments
// at a time; a grammar built by hand looks every token up by name. Under any limits the two
// write the same text or both fail, and leave the random sequence at the same place.
TEST(TextGeneratorTest, WordListsDrawAsTheTokensTheyStandFor) {
  std::string longSentence;  // past one window of segments
  for (int i = 0; i < 24; ++i) longSentence += "<w> ";
  // The tokens w, long and one expand to plain words only, while s, p and q hold further tokens,
  // so both ways of expanding take turns within a single text. The one token has a single word and
  // must take no draw in either grammar.
  const std::vector<CTokenRule> rules = {
      {"<s>", {"<w> <w>, <long> <one>. <p>", longSentence + "<p>", "<one><w>"}},
      {"<w>", {"a", "bb", "ccc", "dddd", "e"}},
      {"<long>", {std::string(20, 'L'), "x"}},
      {"<one>", {"solo"}},
      {"<p>", {"<w>", "(<q> <w>)"}},
      {"<q>", {"<one> <long>"}},
  };
  const CGrammar loaded = LoadGrammar(rules);
  const CGrammar byHand = MakeGrammar(rules);
  const CTemplate body = MakeTemplate(
      "<s> | <systematic<g><w>><g> <g> <g> <g> <g> <g> | <named<n><s>> <n> | <s><s><s>");
  const auto generate = [&](const CGrammar& grammar, std::uint32_t seed,
                            const CText_Generator::CLimits& limits) {
    CText_Generator generator;
    generator.SetSeed(seed);
    generator.SetLimits(limits);
    // Stays in place when generation throws, so two failing runs compare equal as long as their
    // next draws agree too.
    std::string text = "failed";
    try {
      generator.Generate(body, grammar);
      text = generator.GetText();
    } catch (const CText_Generator::GenerateError&) {
    }
    // The probe in NextDraw needs an expansion and a few bytes of its own, and would throw under
    // the smallest limits tried below.
    generator.SetLimits({});
    return text + " / next draw " + std::to_string(NextDraw(generator));
  };
  for (const std::uint32_t seed : {0U, 1U, 42U, 1234567U, 4294967295U}) {
    EXPECT_EQ(generate(loaded, seed, {}), generate(byHand, seed, {})) << seed;
  }
  // Raising the limit by one each time moves the stopping point token by token, so it also falls
  // in the middle of a window of words, where the counts kept in the run must match those of the
  // slow path.
  for (std::uint64_t expansions = 0; expansions < 120; ++expansions) {
    const CText_Generator::CLimits limits{CText_Generator::kMaxTextBytes, expansions,
                                          CText_Generator::kMaxPendingSegments};
    EXPECT_EQ(generate(loaded, 42, limits), generate(byHand, 42, limits)) << expansions;
  }
  // Steps of 3 place the cut inside words as well as between them, since the words run from 1 to
  // 20 bytes.
  for (std::size_t bytes = 0; bytes < 400; bytes += 3) {
    const CText_Generator::CLimits limits{bytes, CText_Generator::kMaxTokenExpansions,
                                          CText_Generator::kMaxPendingSegments};
    EXPECT_EQ(generate(loaded, 42, limits), generate(byHand, 42, limits)) << bytes;
  }
  for (std::size_t pending = 0; pending < 60; ++pending) {
    const CText_Generator::CLimits limits{CText_Generator::kMaxTextBytes,
                                          CText_Generator::kMaxTokenExpansions, pending};
    EXPECT_EQ(generate(loaded, 42, limits), generate(byHand, 42, limits)) << pending;
  }
}

// Keeps every piece a generator hands on.
class CPiece_Keeper : public CText_Sink {
 public:
  // The view is valid only during the call, so the bytes are copied into a string.
  void Take(std::string_view piece) override { pieces.emplace_back(piece); }
  std::vector<std::string> pieces;
};

// A text of a few pieces, handed on as it is made, is the text made whole: the same bytes,
// draws and limits, a named token's text bound whole even where it spans pieces, and every
// piece but the rest at least kPieceBytes long.
TEST(TextGeneratorTest, StreamedTextIsTheWholeTextInPieces) {
  std::string sentence;
  for (int i = 0; i < 24; ++i) sentence += "<w> ";
  // With even draws a sentence averages about 41 bytes, a para about 198 and a big, with its 4096
  // paras, about 813,000. That is some three pieces of 262,144 bytes, so the named text starts and
  // ends in different pieces, and the whole body comes to over 3 MB.
  const CGrammar grammar = LoadGrammar({
      {"<w>", {"a", "bb", "ccc", "dddd", "e"}},
      {"<s>", {sentence + ".\n", "<w>!\n"}},
      {"<para>", {std::string(64, '-') + "\n", "<s><s><s><s><s><s><s><s>"}},
      {"<big>", {[] {
         std::string many;
         for (int i = 0; i < 4096; ++i) many += "<para>";
         return many;
       }()}},
  });
  const CTemplate body = MakeTemplate("<named<n><big>>|<n>|<big><big>|<systematic<g><para>><g>");
  const auto generate = [&](std::uint32_t seed, std::size_t maxText, bool streamed) {
    CText_Generator generator;
    CPiece_Keeper keeper;
    generator.SetSeed(seed);
    generator.SetLimits(
        {maxText, CText_Generator::kMaxTokenExpansions, CText_Generator::kMaxPendingSegments});
    if (streamed) generator.StreamTo(&keeper);
    std::string text;
    try {
      generator.Generate(body, grammar);
      // The pieces in the order taken, followed by what GetText still holds, must make up the full
      // text.
      for (const std::string& piece : keeper.pieces) {
        EXPECT_GE(piece.size(), CText_Generator::kPieceBytes) << seed;
        text += piece;
      }
      text += generator.GetText();
    } catch (const CText_Generator::GenerateError&) {
      // A text that fails may have handed on pieces before it stopped. They are ignored here, so
      // failing runs are compared by their failure and their next draw.
      text = "failed";
    }
    if (streamed && text != "failed") {
      EXPECT_GE(keeper.pieces.size(), 3U) << seed;
    }
    // The limits can stay as set, because the probe's text of at most five bytes fits under the
    // smallest cap used below. It is also shorter than a piece, so GetText returns all of it even
    // with a sink.
    return text + " / next draw " + std::to_string(NextDraw(generator));
  };
  for (const std::uint32_t seed : {42U, 1234567U}) {
    const std::string whole = generate(seed, CText_Generator::kMaxTextBytes, false);
    // Stops the test here, since the caps below are worked out from the length of this text and
    // would mean nothing for a failed one.
    ASSERT_NE(whole.substr(0, 6), "failed") << seed;
    EXPECT_EQ(generate(seed, CText_Generator::kMaxTextBytes, true), whole) << seed;
    // The generated text contains no slash, so the first match is the mark added after it and its
    // position is the text's length in bytes.
    const std::size_t size = whole.find(" / next draw ");
    // These caps lie one byte short of the text, exactly at its length, halfway, and at one piece.
    // The bytes already handed on must count towards the cap, or the streamed run would go on
    // where the whole one fails.
    for (const std::size_t maxText : {size - 1, size, size / 2, CText_Generator::kPieceBytes}) {
      EXPECT_EQ(generate(seed, maxText, true), generate(seed, maxText, false))
          << seed << " " << maxText;
    }
  }
}

// Does nothing with what it is told: its presence alone takes the generator off its fast path and
// keeps the text whole.
class CDeaf_Listener : public CExpansion_Listener {
 public:
  void BodyToken(std::uint32_t, std::uint32_t) override {}
  void Use(EUse, std::string_view, std::int32_t) override {}
  void Begin(std::uint32_t, std::uint32_t, std::uint32_t, std::size_t) override {}
  void End(std::size_t) override {}
  void Repeat(std::string_view, std::size_t, std::size_t) override {}
};

// A generator told of every expansion keeps its text whole, where the places it tells of lie.
TEST(TextGeneratorTest, ListenedTextIsNotHandedOn) {
  // The single word is 3,145,728 bytes, twelve times kPieceBytes, so it is long enough to be
  // handed on if the listener did not prevent it.
  const CGrammar grammar = LoadGrammar({{"<big>", {std::string(3 << 20, 'x')}}});
  CText_Generator generator;
  CPiece_Keeper keeper;
  CDeaf_Listener counter;
  generator.StreamTo(&keeper);
  generator.Listen(&counter);
  generator.Generate(MakeTemplate("<big>"), grammar);
  EXPECT_TRUE(keeper.pieces.empty());
  EXPECT_EQ(generator.GetText().size(), std::size_t{3} << 20);
}

}  // namespace
}  // namespace Tarv
