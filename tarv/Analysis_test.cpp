// SPDX-License-Identifier: MIT
#include "tarv/analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

// The tests below rely on its details: "<noun>" is listed twice and used in its own second item,
// "<verb>" uses nothing, and "<gap>" is used but never listed.
const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
    "<tokenlist><item><noun></item><item><verb></item><item><noun></item></tokenlist>\n"
    "<expansionlist>\n"
    "<noun><item>cat</item><item>a <noun> of <gap></item></noun>\n"
    "<verb><item>runs</item></verb>\n"
    "</expansionlist></body></grammar>\n";

// Each part as "kind@begin-end", in file order, for comparing with the bytes in view.
std::string PlacesOf(const GrammarOutline::Token& token) {
  // Closings are written before uses, even where a use comes earlier in the file, so expected
  // strings must follow this order.
  std::string places;
  for (const Span& s : token.listings) places += "list@" + std::to_string(s.begin) + " ";
  if (token.heading) places += "head@" + std::to_string(token.heading->begin) + " ";
  if (token.closing) places += "close@" + std::to_string(token.closing->begin) + " ";
  for (const Span& s : token.uses) places += "use@" + std::to_string(s.begin) + " ";
  return places + std::to_string(token.items.size()) + " items";
}

// An editor keeps the outline of the last text that loaded without the bytes, which it
// edits; moved, as a cache holds it, the outline still answers from its own arrays.
TEST(AnalysisTest, AnOutlineThatKeepsItsFirstItemsAnswersWithoutTheBytes) {
  GrammarOutline made = GrammarOutline::Of(Source::FromString("g", kGrammar));
  // Taken while the bytes are still there, to compare with what the outline says after dropping
  // them.
  const std::string before = PlacesOf(*made.Find("<noun>"));
  made.KeepFirstItems(1);
  const GrammarOutline outline = std::move(made);
  EXPECT_TRUE(outline.Bytes().empty());
  EXPECT_EQ(PlacesOf(*outline.Find("<noun>")), before);
  // Five are asked for but only one was kept, so "cat" comes back alone, although PlacesOf still
  // counts 2 items.
  EXPECT_EQ(outline.FirstItems(*outline.Find("<noun>"), 5), std::vector<std::string>{"cat"});
  EXPECT_EQ(outline.FirstItems(*outline.Find("<verb>"), 0), std::vector<std::string>{});
  EXPECT_EQ(outline.FirstItems(*outline.Find("<gap>"), 5), std::vector<std::string>{});
  EXPECT_TRUE(outline.CanRecurse(*outline.Find("<noun>")));
}

// A long item is kept as far as an editor shows it; what completion keeps of a text being
// replaced is the names and less of each item, no places.
TEST(AnalysisTest, KeptItemsAreCutAndANamesOnlyOutlineKeepsTheNames) {
  GrammarOutline outline = GrammarOutline::Of(Source::FromString("g", kGrammar));
  // At most five items of four bytes each: "cat" fits whole, and "a <noun> of <gap>" is cut to "a
  // <n".
  outline.KeepFirstItems(5, 4);
  const GrammarOutline::Token& noun = *outline.Find("<noun>");
  EXPECT_EQ(outline.FirstItems(noun, 5), (std::vector<std::string>{"cat", "a <n"}));
  // Made from the already cut outline, with one item of two bytes, so "cat" becomes "ca" and the
  // second item is gone.
  const GrammarOutline names = outline.NamesOnly(1, 2);
  ASSERT_TRUE(names.Loaded());
  const GrammarOutline::Token* kept = names.Find("<noun>");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->listings.size(), 2u);
  EXPECT_EQ(kept->listings.front(), noun.listings.front());
  EXPECT_EQ(kept->heading, noun.heading);
  EXPECT_TRUE(kept->uses.empty());
  EXPECT_EQ(names.FirstItems(*kept, 5), std::vector<std::string>{"ca"});
  EXPECT_EQ(names.FirstItems(*names.Find("<gap>"), 5), std::vector<std::string>{});
  // The listing is still stored in the token, yet asking by position finds nothing in a names-only
  // outline.
  EXPECT_FALSE(names.PlaceAt(noun.listings.front().begin));
  // The full outline calls the same token recursive; here its uses are gone.
  EXPECT_FALSE(names.CanRecurse(*kept));
  EXPECT_EQ(names.Tokens().size(), outline.Tokens().size());
}

TEST(AnalysisTest, AGrammarsOutlinePlacesEachTokenWhereTheLoaderFoundIt) {
  const GrammarOutline outline = GrammarOutline::Of(Source::FromString("g", kGrammar));
  ASSERT_TRUE(outline.Loaded());
  // Gives the offset of an occurrence counted from 0. For "<noun>", 0 and 1 are the listings, 2 is
  // the heading and 3 is the use inside its own item; "</noun>" does not count, because of its
  // slash.
  const auto at = [&](const std::string& text, std::size_t nth = 0) {
    std::size_t found = kGrammar.find(text);
    while (nth-- > 0) found = kGrammar.find(text, found + 1);
    return std::to_string(found);
  };
  const struct {
    const char* name;
    std::string places;
  } cases[] = {
      {"<noun>", "list@" + at("<noun>") + " list@" + at("<noun>", 1) + " head@" + at("<noun>", 2) +
                     " close@" + at("</noun>") + " use@" + at("<noun>", 3) + " 2 items"},
      {"<verb>", "list@" + at("<verb>") + " head@" + at("<verb>", 1) + " close@" + at("</verb>") +
                     " 1 items"},
      {"<gap>", "use@" + at("<gap>") + " 0 items"},  // used, never listed
  };
  for (const auto& c : cases) {
    const GrammarOutline::Token* token = outline.Find(c.name);
    ASSERT_NE(token, nullptr) << c.name;
    EXPECT_EQ(PlacesOf(*token), c.places) << c.name;
  }
  // "<noun>" comes back to itself through "a <noun> of <gap>", while the only item of "<verb>" is
  // plain text.
  EXPECT_TRUE(outline.CanRecurse(*outline.Find("<noun>")));
  EXPECT_FALSE(outline.CanRecurse(*outline.Find("<verb>")));
  EXPECT_EQ(outline.FirstItems(*outline.Find("<noun>"), 5),
            (std::vector<std::string>{"cat", "a <noun> of <gap>"}));
  // Three bytes in is the "o" of "</noun>", so a position inside a part, not just its start, must
  // find it.
  const std::optional<GrammarOutline::Place> closing =
      outline.PlaceAt(static_cast<std::uint32_t>(kGrammar.find("</noun>") + 3));
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->part, GrammarOutline::EPart::kClosing);
}

// A body token is its alias from the compound token that binds it on, the latest binding
// answering; before any binding it is the grammar's token.
TEST(AnalysisTest, ABodyTokenIsAnAliasOnlyAfterACompoundTokenBindsIt) {
  // The second "<town>" inside the named token stays a token although the first one binds that
  // name. The capitalised "<Named<x><y>>" adds no keyword and no binding, so "<x>" appears once,
  // as a plain token.
  const std::string body =
      "<town> <named<town><town>> <town> <systematic<town><road>> <town> <Named<x><y>> <x>";
  const TemplateOutline outline = TemplateOutline::Of(Source::FromString(
      "t",
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file>"
      "</head><body>" +
          body + "</body></template>"));
  ASSERT_TRUE(outline.Loaded());
  std::string uses;
  for (const TemplateOutline::Use& use : outline.Uses()) {
    // Indexed by the value of use.kind, so the strings must stay in the order of the enumerators.
    const char* kinds[] = {"token", "binding", "alias", "keyword"};
    uses += std::string(kinds[static_cast<int>(use.kind)]) + ":" + use.name;
    if (use.kind == TemplateOutline::EUse::kAlias) uses += "->" + std::to_string(use.binding);
    uses += " ";
  }
  // The numbers after "->" are indexes into Uses(), counted from 0: the first alias is entry 4 and
  // points to the binding at entry 2, the second is entry 8 and points to entry 6.
  EXPECT_EQ(uses,
            "token:<town> keyword:named binding:<town> token:<town> alias:<town>->2 "
            "keyword:systematic binding:<town> token:<road> alias:<town>->6 token:<x> ");
  // The family is the binding and the aliases that answer to it; entry 8 has the same name but
  // belongs to the later binding.
  EXPECT_EQ(outline.AliasFamily(2), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(outline.GrammarFileName(), "g");
}

TEST(AnalysisTest, RenameRefusesANameThatWouldChangeTheFiles) {
  const GrammarOutline outline = GrammarOutline::Of(Source::FromString("g", kGrammar));
  // Refused are the empty name, names holding a bracket, names of the format's own tags, and names
  // the grammar already has, whether listed like "verb", only used like "gap", or equal to a
  // closing tag like "/verb". "thing" is free, and is refused only when an alias binds it.
  const struct {
    const char* name;
    bool aliasBound;
    bool refused;
  } cases[] = {
      {"thing", false, false},       {"", false, true},     {"a<b", false, true},
      {"b>", false, true},           {"item", false, true}, {"/tokenlist", false, true},
      {"grammar_file", false, true}, {"verb", false, true}, {"gap", false, true},
      {"/verb", false, true},        {"thing", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RenameRefusal(c.name, outline, c.aliasBound).has_value(), c.refused) << c.name;
  }
}

// One load for an editor gives what the separate checks give.
TEST(AnalysisTest, OneReadingGivesTheFindingsOfTheSeparateChecks) {
  for (const char* name : {"letter", "story", "blurb"}) {
    const std::string folder = std::string(TARV_SOURCE_DIR) + "/examples/";
    const Source grammar = Source::FromFile(folder + name + ".grammar");
    std::string broken = grammar.Bytes();
    // Replacing zero bytes inserts the text before the first "</item>". An example grammar without
    // one would make replace throw, since find then returns npos.
    broken.replace(broken.find("</item>"), 0, " <unlisted>");
    for (const Source& used : {grammar, Source::FromString(grammar.Name(), broken)}) {
      const Source tpl = Source::FromFile(folder + name + ".tpl");
      // The same template goes in twice, and the second result is the one compared below, so a
      // reading that left something behind for the next template would show.
      const GrammarReading reading = ReadGrammarWith(used, {tpl, tpl});
      // Joining the findings into one string makes their order and number part of the comparison.
      const auto text = [](const std::vector<Diagnostic>& found) {
        std::string all;
        for (const Diagnostic& d : found) all += ToString(d) + "\n";
        return all;
      };
      EXPECT_EQ(text(reading.findings), text(CheckGrammar(used))) << name;
      ASSERT_EQ(reading.templates.size(), 2u);
      EXPECT_EQ(text(reading.templates[1]), text(Check(tpl, used))) << name;
      EXPECT_EQ(reading.Outline().Tokens().size(), GrammarOutline::Of(used).Tokens().size());
    }
  }
}

TEST(AnalysisTest, CompletionOffersWhatMayStandWhereTheCursorIs) {
  const GrammarOutline outline = GrammarOutline::Of(Source::FromString("g", kGrammar));
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file></head>"
      "<body>A <n</body></template>";
  // Filled in by each completion call and checked only after the one whose limit of 2 leaves
  // candidates out.
  bool cut = false;
  const auto labels = [](const std::vector<Completion>& found) {
    std::string all;
    for (const Completion& c : found) all += c.label + " ";
    return all;
  };
  // The cursor offset just behind the first occurrence of `before`, which therefore has to occur
  // in the text.
  const auto in = [&](const std::string& text, const std::string& before) {
    return static_cast<std::uint32_t>(text.find(before) + before.size());
  };
  // The typed "n" keeps "named" and "noun" and drops "systematic" and "verb".
  EXPECT_EQ(labels(CompleteInTemplate(tpl, in(tpl, "A <n"), &outline, 200, cut)), "named noun ");
  // With nothing typed after "<", keywords come first, then the listed tokens, then the closing
  // tag. "noun" is offered once although it is listed twice, and the unlisted "gap" is not
  // offered.
  EXPECT_EQ(labels(CompleteInTemplate(tpl, in(tpl, "A <"), &outline, 200, cut)),
            "named systematic noun verb /body ");
  EXPECT_EQ(labels(CompleteInTemplate(tpl, in(tpl, "A <"), &outline, 2, cut)), "named systematic ");
  EXPECT_TRUE(cut);
  // Without an open "<" before the cursor there is nothing to complete.
  EXPECT_EQ(labels(CompleteInTemplate(tpl, in(tpl, "A "), &outline, 200, cut)), "");
  // Inside an item: the tokens, no keyword (a compound token fails there).
  EXPECT_EQ(labels(CompleteInGrammar(kGrammar, in(kGrammar, "a <"), outline, 200, cut)),
            "noun verb ");
}

// A long first item is cut for the detail between characters: 79 bytes, then "é" at
// bytes 80 and 81 of the detail, cut before it whole.
TEST(AnalysisTest, ACompletionDetailIsCutBetweenCharacters) {
  // The "t" after \xA9 ends the hex escape; a letter from a to f there would be read as part of
  // it.
  const std::string grammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
      "<tokenlist><item><w></item></tokenlist>\n<expansionlist>\n<w><item>" +
      std::string(79, 'a') + "\xC3\xA9tude</item></w>\n</expansionlist></body></grammar>\n";
  const GrammarOutline outline = GrammarOutline::Of(Source::FromString("g", grammar));
  const std::string tpl =
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file></head>"
      "<body><w</body></template>";
  bool cut = false;
  const std::vector<Completion> found =
      CompleteInTemplate(tpl, static_cast<std::uint32_t>(tpl.find("<w") + 2), &outline, 200, cut);
  ASSERT_EQ(found.size(), 1U);
  // A cut at 80 bytes would leave the first half of "é", so the detail keeps 79 bytes and adds the
  // ellipsis.
  EXPECT_EQ(found[0].detail, std::string(79, 'a') + "…");
}

}  // namespace
}  // namespace Tarv
