// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "grammar/CGrammar.h"
#include "tarv/CCompiled.h"
#include "tarv/tarv.h"
#include "template/CTemplate.h"

namespace Tarv {
namespace {

// Stands for the body when passed as a parent, and for "no item" or "no repeat" in a record.
constexpr std::uint32_t kNone = TraceRecord::kNone;

// The literal bytes of a body or an item, and how many tokens it holds.
template <typename Segments>
std::pair<std::string, std::uint32_t> LiteralsOf(const Segments& segments) {
  // Takes a template body or a grammar item alike, as both offer numbered segments. For the item
  // "Hello <name>" it gives "Hello " and 1.
  std::string literals;
  std::uint32_t tokens = 0;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(segments.GetSegmentCount()); ++i) {
    const CSegment segment = segments.GetSegment(i);
    if (segment.IsLiteral()) {
      literals += segment.Text();
    } else {
      // A compound token is one segment and counts once, just as it leaves one record of depth 0.
      ++tokens;
    }
  }
  return {literals, tokens};
}

// The records nested right inside `parent` (kNone: the body), in order.
std::vector<std::uint32_t> ChildrenOf(const TracedText& traced, std::uint32_t parent) {
  // A record is followed by everything nested in it, so the children are the records one level
  // deeper before the first that is shallower than they are. With depths 0 0 0 1 0 1, the children
  // of record 2 are record 3 alone, because record 4 ends the scan.
  std::vector<std::uint32_t> children;
  // The body is told apart first, since kNone is no index into the records.
  const std::uint32_t depth = parent == kNone ? 0 : traced.records[parent].depth + 1;
  for (std::uint32_t i = parent == kNone ? 0 : parent + 1; i < traced.records.size(); ++i) {
    if (traced.records[i].depth < depth) break;
    if (traced.records[i].depth == depth) children.push_back(i);
  }
  return children;
}

// The bytes of [begin, end) of the text that none of `children` covers; fails the test
// unless they lie inside it, in order and apart.
std::string OwnBytes(const TracedText& traced, std::size_t begin, std::size_t end,
                     const std::vector<std::uint32_t>& children) {
  // Walks from child to child and gathers the gaps. For "Hello Ann" at [13,22) with a child at
  // [19,22) the gap is "Hello " and the rest after the child is empty.
  std::string own;
  std::size_t at = begin;
  for (const std::uint32_t child : children) {
    const TraceRecord& record = traced.records[child];
    EXPECT_LE(at, record.begin) << "record " << child;
    EXPECT_LE(record.begin, record.end) << "record " << child;
    EXPECT_LE(record.end, end) << "record " << child;
    // A child out of order or past the end would make the subtractions below wrap around, so the
    // walk stops with what it has; the expectations above have already recorded the failure.
    if (at > record.begin || record.end > end) return own;
    own += traced.text.substr(at, record.begin - at);
    at = record.end;
  }
  return own + traced.text.substr(at, end - at);
}

// Whether each record of depth 0 names, in reading order, a token of the template's body
// that writes it (the whole compound token for a named or systematic target), at the line
// and column of its first byte; deeper records name none.
void ExpectBodyRecordsNameTheirTokens(const Program& program, const TracedText& traced) {
  const std::string& bytes = program.Compiled().templateSource.Bytes();
  // The end of the last token seen. Each later token must begin at or after it, which proves both
  // reading order and that no two records claim the same bytes.
  std::size_t after = 0;
  for (std::uint32_t i = 0; i < traced.records.size(); ++i) {
    const TraceRecord& record = traced.records[i];
    if (record.depth > 0) {
      // Deeper records come from items of the grammar and not from the body, so their bounds stay
      // zero and their place stays the default.
      EXPECT_EQ(record.templateBegin + record.templateEnd, 0U) << "record " << i;
      EXPECT_EQ(record.templatePlace, Position{}) << "record " << i;
      continue;
    }
    // These checks end the function on failure, since the substr below needs bounds in order and
    // inside the template.
    ASSERT_LE(after, record.templateBegin) << "record " << i;
    ASSERT_LE(record.templateEnd, bytes.size()) << "record " << i;
    after = record.templateEnd;
    const std::string token = bytes.substr(record.templateBegin, after - record.templateBegin);
    // The cases differ in what the record knows. A named target holds its alias, so the whole
    // token can be rebuilt. A systematic one holds none, so only the end of the compound token is
    // compared. A later use such as <g> carries the target's name, not its own, so its text is
    // left unchecked; only its order and place are.
    if (!record.named.empty()) {
      EXPECT_EQ(token, "<named" + std::string(record.named) + std::string(record.token) + ">");
    } else if (record.systematic && token.rfind("<systematic<", 0) == 0) {
      EXPECT_EQ(token.substr(token.size() - record.token.size() - 1),
                std::string(record.token) + ">");
    } else if (!record.systematic) {
      EXPECT_EQ(token, record.token) << "record " << i;
    }
    // The place is counted afresh from the first byte, with no help from the library: lines and
    // columns start at 1, a column is one byte, and a line end starts the next line at column 1.
    Position place{1, 1};
    for (std::size_t at = 0; at < record.templateBegin; ++at) {
      place =
          bytes[at] == '\n' ? Position{place.line + 1, 1} : Position{place.line, place.column + 1};
    }
    EXPECT_EQ(record.templatePlace, place) << "record " << i;
  }
}

// Whether the trace explains its text: the records nest as a tree whose depth-0 records and
// the body's literals make up the text, each record's bytes are its item's literals with its
// children's texts between them, its item stands at its place, systematic items follow
// their number, and a repeat writes the text of the record it repeats.
void ExpectTraceExplainsText(const Program& program, const TracedText& traced) {
  const CGrammar& grammar = program.Compiled().pair.Grammar();
  const std::string& grammarBytes = program.Compiled().grammarSource.Bytes();
  std::vector<std::size_t> lineStarts{0};
  for (std::size_t i = 0; i < grammarBytes.size(); ++i) {
    if (grammarBytes[i] == '\n') lineStarts.push_back(i + 1);
  }
  const auto body = LiteralsOf(program.Compiled().pair.Template());
  const std::vector<std::uint32_t> top = ChildrenOf(traced, kNone);
  // The body is checked like an item: as many records of depth 0 as it has tokens, and its
  // literals as the only bytes they leave over.
  EXPECT_EQ(top.size(), body.second);
  EXPECT_EQ(OwnBytes(traced, 0, traced.text.size(), top), body.first);
  for (std::uint32_t i = 0; i < traced.records.size(); ++i) {
    const TraceRecord& record = traced.records[i];
    const std::string bytes = traced.text.substr(record.begin, record.end - record.begin);
    // A record without an item is an alias of a named token. It chooses nothing and so has no
    // children or place to check, only the record it repeats.
    if (record.item == kNone) {
      EXPECT_EQ(record.depth, 0U) << "record " << i;
      // The repeated record must come earlier; the check also keeps the index below in range.
      ASSERT_LT(record.repeats, i) << "record " << i;
      const TraceRecord& repeated = traced.records[record.repeats];
      EXPECT_EQ(repeated.named, record.token) << "record " << i;
      EXPECT_EQ(traced.text.substr(repeated.begin, repeated.end - repeated.begin), bytes);
      continue;
    }
    const CToken_Tree tree = grammar.FindTokenTree(record.token);
    // Must hold before the item is fetched from the tree by that number.
    ASSERT_LT(record.item, tree.GetExpansionCount()) << "record " << i;
    const auto item = LiteralsOf(tree.GetExpansion(static_cast<std::int32_t>(record.item)));
    const std::vector<std::uint32_t> children = ChildrenOf(traced, i);
    EXPECT_EQ(children.size(), item.second) << "record " << i << " " << record.token;
    EXPECT_EQ(OwnBytes(traced, record.begin, record.end, children), item.first) << "record " << i;
    // Both bounds are checked before the line number is used as an index.
    ASSERT_GE(record.place.line, 1U);
    ASSERT_LE(record.place.line, lineStarts.size());
    EXPECT_EQ(grammarBytes.compare(lineStarts[record.place.line - 1] + record.place.column - 1, 6,
                                   "<item>"),
              0)
        << "record " << i << " at " << record.place.line << ":" << record.place.column;
    // Systematic items go round: with 3 items the numbers 0, 1, 2, 3 choose 0, 1, 2, 0. The rule
    // holds for nested records too, which carry the number of the token they are in.
    if (record.systematic) {
      EXPECT_EQ(record.item, *record.systematic % tree.GetExpansionCount()) << "record " << i;
    }
  }
  ExpectBodyRecordsNameTheirTokens(program, traced);
}

std::string ReadExample(const std::string& name) {
  return Source::FromFile(std::string(TARV_SOURCE_DIR) + "/examples/" + name).Bytes();
}

// A pair made at random from `seed`: tokens that name only later tokens (so every text
// finishes), word lists, empty items, and a body of literals, simple tokens, named and
// systematic compound tokens and uses of their aliases.
std::pair<Source, Source> RandomPair(std::uint32_t seed) {
  // The engine's numbers are fixed by the C++ standard, and the remainder below is used in place
  // of a library distribution, whose results may differ. A seed in a failure message therefore
  // gives the same pair again.
  std::mt19937 random(seed);
  // The bound n must not be 0, as it is a divisor.
  const auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const std::uint32_t tokens = 2 + below(6);
  const auto name = [](std::uint32_t t) { return "<t" + std::to_string(t) + ">"; };
  std::string list;
  std::string sections;
  for (std::uint32_t t = 0; t < tokens; ++t) {
    list += "<item>" + name(t) + "</item>";
    sections += name(t) + "\n";
    const std::uint32_t items = 1 + below(4);
    for (std::uint32_t i = 0; i < items; ++i) {
      std::string text;
      for (std::uint32_t piece = below(4); piece > 0; --piece) {
        // The last token has no later one to name, so the test of t comes first and keeps below
        // from being called with 0. With 4 tokens and t = 1, the name is 2 or 3.
        text += t + 1 < tokens && below(2) == 0 ? name(t + 1 + below(tokens - t - 1))
                                                : "w" + std::to_string(below(100)) + " ";
      }
      // The line end added now and then gives items different lines and columns, so that their
      // places are put to the test.
      sections += "<item>" + text + "</item>" + (below(3) == 0 ? "\n" : "");
    }
    sections += "</t" + std::to_string(t) + ">\n";
  }
  const std::string grammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
      "<tokenlist>" +
      list + "</tokenlist>\n<expansionlist>\n" + sections + "</expansionlist></body></grammar>\n";
  // An alias is used only once bound, so that every text finishes; aliases are rebound,
  // named to systematic and back.
  std::string body;
  // One bit for each of the two aliases, set once a compound token has bound it.
  std::uint32_t bound = 0;
  for (std::uint32_t piece = 1 + below(8); piece > 0; --piece) {
    const std::uint32_t which = below(2);
    const std::string alias = "<a" + std::to_string(which) + ">";
    switch (below(5)) {
      case 0:
        body += "<named" + alias + name(below(tokens)) + ">";
        bound |= 1U << which;
        break;
      case 1:
        body += "<systematic" + alias + name(below(tokens)) + ">";
        bound |= 1U << which;
        break;
      // An alias not yet bound would be a token without a section in the grammar, so <t0> is
      // written in its place.
      case 2: body += (bound & (1U << which)) != 0 ? alias : "<t0>"; break;
      case 3: body += name(below(tokens)); break;
      default: body += " and "; break;
    }
  }
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>r.grammar"
      "</grammar_file></head><body>" +
      body + "</body></template>";
  return {Source::FromString("r.tpl", tpl), Source::FromString("r.grammar", grammar)};
}

TEST(TraceTest, ExamplesTracedTextsAreTheTextsAndExplainThem) {
  for (const std::string example : {"blurb", "letter", "story"}) {
    const Program program =
        Compile(Source::FromString(example + ".tpl", ReadExample(example + ".tpl")),
                Source::FromString(example + ".grammar", ReadExample(example + ".grammar")));
    const Generator generator(program, 20261225);
    for (std::uint32_t index = 0; index < 20; ++index) {
      SCOPED_TRACE(example + " text " + std::to_string(index));
      // The traced text is compared with the plain one, so that recording the choices is shown not
      // to change them.
      const TracedText traced = generator.TracedAt(index);
      EXPECT_EQ(traced.text, generator.TextAt(index));
      EXPECT_TRUE(traced.complete);
      ExpectTraceExplainsText(program, traced);
    }
  }
}

TEST(TraceTest, RandomPairsTracedTextsAreTheTextsAndExplainThem) {
  for (std::uint32_t pair = 0; pair < 300; ++pair) {
    const auto [tpl, grammar] = RandomPair(pair);
    const Program program = Compile(tpl, grammar);
    const Generator generator(program, pair);
    for (std::uint32_t index = 0; index < 5; ++index) {
      // Puts both sources into every failure message, so that a failing pair can be read without
      // making it again.
      SCOPED_TRACE("pair " + std::to_string(pair) + " text " + std::to_string(index) + "\n" +
                   tpl.Bytes() + "\n" + grammar.Bytes());
      const TracedText traced = generator.TracedAt(index);
      // Ends the test at the first difference, before the trace is measured against a wrong text.
      ASSERT_EQ(traced.text, generator.TextAt(index));
      ExpectTraceExplainsText(program, traced);
    }
  }
}

const std::string kMeetTemplate =
    "<template><head><tarv_version>1</tarv_version><grammar_file>meet.grammar</grammar_file>"
    "</head><body><named<hero><name>> met <hero>. <systematic<g><greet>>/<g></body></template>";
// The tests below expect places such as 6:1 and 9:35, so moving a line or a blank here changes
// them. <unused> is named by neither the body nor another item, which the usage test needs.
const std::string kMeetGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
    "<tokenlist><item><name></item><item><greet></item><item><unused></item></tokenlist>\n"
    "<expansionlist>\n"
    "<name>\n<item>Ann</item>\n<item>Bob</item>\n<item>Cy</item>\n</name>\n"
    "<greet><item>Hello <name></item>  <item>Hi <name></item></greet>\n"
    "<unused><item>never</item></unused>\n"
    "</expansionlist></body></grammar>\n";

Program MeetProgram() {
  return Compile(Source::FromString("meet.tpl", kMeetTemplate),
                 Source::FromString("meet.grammar", kMeetGrammar));
}

// begin-end token item line:column depth, then named=, repeats=, systematic= where given.
std::string Dump(const TracedText& traced) {
  std::ostringstream out;
  for (const TraceRecord& record : traced.records) {
    out << record.begin << "-" << record.end << " " << record.token;
    // A repeat has no item, so its item and place are left out of its line.
    if (record.item != kNone) {
      out << " " << record.item << " " << record.place.line << ":" << record.place.column;
    }
    out << " " << record.depth;
    if (!record.named.empty()) out << " named=" << record.named;
    if (record.repeats != kNone) out << " repeats=" << record.repeats;
    if (record.systematic) out << " systematic=" << *record.systematic;
    out << "\n";
  }
  return out.str();
}

TEST(TraceTest, RecordsNameTheAliasTheRepeatAndTheSystematicNumber) {
  const Generator generator(MeetProgram(), 1234567);
  const TracedText traced = generator.TracedAt(0);
  // The first draw of seed 1234567 is 1150: Bob (1150 mod 3 = 1).
  EXPECT_EQ(traced.text, "Bob met Bob. Hello Ann/Hi Bob");
  // The second <hero> only copies record 0. The first <greet> has number 0, which gives its item 0
  // and, for the <name> inside, item 0, Ann. At <g> the number is 1: item 1 of <greet>, and 1 mod
  // 3 = 1, Bob.
  EXPECT_EQ(Dump(traced),
            "0-3 <name> 1 6:1 0 named=<hero>\n"
            "8-11 <hero> 0 repeats=0\n"
            "13-22 <greet> 0 9:8 0 systematic=0\n"
            "19-22 <name> 0 5:1 1 systematic=0\n"
            "23-29 <greet> 1 9:35 0 systematic=1\n"
            "26-29 <name> 1 6:1 1 systematic=1\n");
}

TEST(TraceTest, BodyRecordsGiveTheirTokensPlaceInTheTemplate) {
  // The same body with line ends added. A literal may thus begin a line, and the tokens after it
  // show that columns start again.
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>meet.grammar</grammar_file>"
      "</head><body>\n<named<hero><name>> met\n<hero>. <systematic<g><greet>>/<g>\n</body>"
      "</template>";
  const Generator generator(Compile(Source::FromString("meet.tpl", tpl),
                                    Source::FromString("meet.grammar", kMeetGrammar)),
                            1234567);
  const TracedText traced = generator.TracedAt(0);
  std::ostringstream places;
  for (const TraceRecord& record : traced.records) {
    // Deeper records name no token of the template, so they have no place to list.
    if (record.depth > 0) continue;
    places << record.templatePlace.line << ":" << record.templatePlace.column << " "
           << tpl.substr(record.templateBegin, record.templateEnd - record.templateBegin) << "\n";
  }
  EXPECT_EQ(places.str(),
            "2:1 <named<hero><name>>\n"
            "3:1 <hero>\n"
            "3:9 <systematic<g><greet>>\n"
            "3:32 <g>\n");
}

TEST(TraceTest, OptionsLeaveOutLaterRecordsAndKeepTheTree) {
  const Program program = MeetProgram();
  const Generator generator(program, 1234567);
  struct CCase {
    TraceOptions options;
    std::size_t records;
  };
  // The records begin at 0, 8, 13, 19, 23 and 26. A limit of 19 bytes keeps the first three, as
  // the one at 19 is already outside; a maximum of 4 keeps the first four; 0 bytes keeps none,
  // whatever the maximum.
  for (const CCase& c : {CCase{{19, SIZE_MAX}, 3}, CCase{{SIZE_MAX, 4}, 4}, CCase{{0, 9}, 0}}) {
    const TracedText traced = generator.TracedAt(0, c.options);
    EXPECT_EQ(traced.text, "Bob met Bob. Hello Ann/Hi Bob");
    EXPECT_FALSE(traced.complete);
    EXPECT_EQ(traced.records.size(), c.records)
        << c.options.firstBytes << " " << c.options.maxRecords;
    for (const TraceRecord& record : traced.records) {
      // Only the beginning is limited: a record that starts before the limit may end after it, as
      // the one at [13,22) does.
      EXPECT_LT(record.begin, c.options.firstBytes);
      EXPECT_LE(record.end, traced.text.size());
    }
  }
}

TEST(UsageTest, CountsEveryReachableItemAndAddUpToTheExpansionsMade) {
  Generator generator(MeetProgram(), 1234567);
  const Usage usage = generator.CountUsage(3);
  // Counting moves the generator on past the texts it counted, from 0 to 3.
  EXPECT_EQ(generator.Index(), 3U);
  std::ostringstream dump;
  for (const ItemUsage& item : usage.items) {
    dump << item.token << " " << item.item << " " << item.place.line << ":" << item.place.column
         << " " << item.count << "\n";
  }
  // Each text: one named <name>, two systematic <greet>s with a <name> each; <unused> is
  // not reached.
  EXPECT_EQ(dump.str().substr(dump.str().find("<greet>")), "<greet> 0 9:8 3\n<greet> 1 9:35 3\n");
  // Each text makes 1 + 2 + 2 = 5 expansions, and 3 texts make 15. The repeated <hero> adds none.
  EXPECT_EQ(usage.expansions, 15U);
  EXPECT_EQ(usage.texts, 3U);
  EXPECT_EQ(usage.failed, 0U);
  // Three items of <name> and two of <greet>. An item that is reachable but never chosen would
  // still be listed, with a count of 0.
  EXPECT_EQ(usage.items.size(), 5U);
  EXPECT_EQ(
      std::accumulate(usage.items.begin(), usage.items.end(), std::uint64_t{0},
                      [](std::uint64_t sum, const ItemUsage& item) { return sum + item.count; }),
      usage.expansions);
}

TEST(UsageTest, CountsAreTheTracesChoices) {
  // Counts the same ten texts twice, once by CountUsage and once from their traces. Both
  // generators start from the same program and seed, so the numbers must agree item by item.
  for (std::uint32_t pair = 0; pair < 100; ++pair) {
    const auto [tpl, grammar] = RandomPair(pair);
    const Program program = Compile(tpl, grammar);
    Generator counting(program, pair);
    const Usage usage = counting.CountUsage(10);
    const Generator tracing(program, pair);
    // Runs parallel to usage.items: chosen[i] belongs to the item at i.
    std::vector<std::uint64_t> chosen(usage.items.size(), 0);
    std::uint64_t expansions = 0;
    for (std::uint32_t index = 0; index < 10; ++index) {
      for (const TraceRecord& record : tracing.TracedAt(index).records) {
        // A repeat copies a text already made and is no expansion, so neither the total nor an
        // item counts it.
        if (record.item == kNone) continue;
        ++expansions;
        for (std::size_t i = 0; i < usage.items.size(); ++i) {
          if (usage.items[i].token == record.token && usage.items[i].item == record.item) {
            ++chosen[i];
          }
        }
      }
    }
    SCOPED_TRACE("pair " + std::to_string(pair));
    // Also catches a choice whose item is absent from the list, which the comparison of single
    // items would miss.
    EXPECT_EQ(usage.expansions, expansions);
    for (std::size_t i = 0; i < usage.items.size(); ++i) {
      EXPECT_EQ(usage.items[i].count, chosen[i])
          << usage.items[i].token << " " << usage.items[i].item;
    }
  }
}

TEST(UsageTest, TextsThatFailAreCountedAndExplained) {
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file></head>"
      "<body><a></body></template>";
  // The second item names <missing>, which the grammar does not define. The pair still compiles,
  // and a text fails only when it chooses that item.
  const std::string grammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist><item><a></item>"
      "</tokenlist><expansionlist><a><item>x</item><item>y<missing></item></a></expansionlist>"
      "</body></grammar>";
  Generator generator(Compile(Source::FromString("t", tpl), Source::FromString("g", grammar)), 7);
  const Usage usage = generator.CountUsage(40);
  ASSERT_EQ(usage.items.size(), 2U);
  EXPECT_EQ(usage.texts, 40U);
  // Each text chooses one item of <a>, so the failed texts are exactly those that chose the
  // second.
  EXPECT_EQ(usage.failed, usage.items[1].count);
  // Shows that the seed reaches the failing item at all; with no failure the comparison above
  // would prove little, and there would be no first failure to look at.
  EXPECT_GT(usage.failed, 0U);
  EXPECT_EQ(usage.firstFailure.front().check, "generation-failed");
  // The choice of a text that fails is counted too, so the two items add up to all 40 texts.
  EXPECT_EQ(usage.items[0].count + usage.items[1].count, 40U);
}

}  // namespace
}  // namespace Tarv
