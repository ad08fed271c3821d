// SPDX-License-Identifier: MIT
#include "grammar/CGrammar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "grammar/CExpansion_Node.h"
#include "grammar/CSegment.h"
#include "grammar/CToken_Tree.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::Dump;

// Every index outside 0..count-1, negative ones included, throws the class's own type.
template <typename InvalidIndex, typename Get>
void ExpectOnlyValidIndexesWork(Get get, std::int32_t count) {
  // The bad indexes sit on both edges of the range and at both ends of the type: for a count of 2
  // they are INT32_MIN, -1, 2, 3 and INT32_MAX. With a count of 0, index 0 itself must throw and
  // the loop of good indexes below runs no times.
  for (const std::int32_t bad : {INT32_MIN, -1, count, count + 1, INT32_MAX}) {
    EXPECT_THROW(get(bad), InvalidIndex) << bad;
  }
  for (std::int32_t good = 0; good < count; ++good) {
    EXPECT_NO_THROW(get(good)) << good;
  }
}

// A tree named `name` with one expansion per literal.
void AddTree(CGrammar& grammar, const std::string& name, const std::vector<std::string>& literals) {
  // Order matters: each expansion joins the tree added last, and each segment the expansion added
  // last.
  grammar.AddTokenTree(name);
  for (const std::string& text : literals) {
    grammar.AddExpansion();
    grammar.AddSegment(true, text);
  }
}

// Builds one tree with a filled and an empty expansion and a second tree with none, then checks
// the index rule at each level: trees, expansions, segments.
TEST(GrammarTest, ViewsFollowTheIndexRule) {
  CGrammar grammar;
  EXPECT_EQ(grammar.GetTokenTreeCount(), 0u);
  ExpectOnlyValidIndexesWork<CGrammar::InvalidIndex>(
      [&](std::int32_t i) { return grammar.GetTokenTree(i); }, 0);
  grammar.AddTokenTree("<noun>");
  grammar.AddExpansion();
  grammar.AddSegment(true, "The ");
  grammar.AddSegment(false, "<noun>");
  grammar.AddSegment(true, " runs.\r\n");
  grammar.AddExpansion();  // an empty expansion counts too
  grammar.AddTokenTree("<verb>");

  ASSERT_EQ(grammar.GetTokenTreeCount(), 2u);
  ExpectOnlyValidIndexesWork<CGrammar::InvalidIndex>(
      [&](std::int32_t i) { return grammar.GetTokenTree(i); }, 2);
  const CToken_Tree noun = grammar.GetTokenTree(0);
  EXPECT_EQ(noun.Name(), "<noun>");
  ASSERT_EQ(noun.GetExpansionCount(), 2u);
  ExpectOnlyValidIndexesWork<CToken_Tree::InvalidIndex>(
      [&](std::int32_t i) { return noun.GetExpansion(i); }, 2);
  const CExpansion_Node first = noun.GetExpansion(0);
  EXPECT_EQ(Dump(first), "[lit:The ][tok:<noun>][lit: runs.\r\n]");
  ExpectOnlyValidIndexesWork<CExpansion_Node::InvalidIndex>(
      [&](std::int32_t i) { return first.GetSegment(i); }, 3);
  EXPECT_EQ(first.GetSegment(1).Kind(), ESegment_Kind::kToken);
  // An empty expansion is still a valid view, with a count of 0, so even segment 0 must throw.
  EXPECT_EQ(noun.GetExpansion(1).GetSegmentCount(), 0u);
  ExpectOnlyValidIndexesWork<CExpansion_Node::InvalidIndex>(
      [&](std::int32_t i) { return noun.GetExpansion(1).GetSegment(i); }, 0);
  EXPECT_EQ(grammar.GetTokenTree(1).GetExpansionCount(), 0u);
}

// Trees compare equal only when both grammar and index match, so comparing with tree 3 rather than
// tree 0 proves which "<noun>" was found; comparing names could not tell them apart.
TEST(GrammarTest, FindTokenTreeMatchesWholeNamesAndTheLastDuplicateWins) {
  CGrammar grammar;
  AddTree(grammar, "<noun>", {"first"});
  AddTree(grammar, "<verb>", {"runs"});
  AddTree(grammar, "", {"unnamed"});
  AddTree(grammar, "<noun>", {"last"});
  AddTree(grammar, "<adj>", {"big"});
  EXPECT_EQ(grammar.FindTokenTree("<noun>"), grammar.GetTokenTree(3));
  EXPECT_EQ(grammar.FindTokenTree(""), grammar.GetTokenTree(2));
  // Near misses: brackets left off, another case, a space after or before, and names cut short.
  // Each must throw rather than match loosely.
  for (const std::string name : {"noun", "<Noun>", "<noun> ", " <noun>", "<noun", "<nou>"}) {
    EXPECT_THROW(grammar.FindTokenTree(name), CGrammar::TokenNotFound) << name;
  }
  EXPECT_THROW(CGrammar().FindTokenTree("<noun>"), CGrammar::TokenNotFound);
}

// Characters held inside a string object change address when the string is copied or moved, so a
// view kept from the source would no longer point at the new object's bytes.
TEST(GrammarTest, CopiesAndMovesKeepTheirOwnBytesAndNames) {
  CGrammar grammar;
  AddTree(grammar, "<a>", {"x"});  // short enough to live inside the string object
  const CGrammar copy = grammar;
  CGrammar moved = std::move(grammar);
  // The cast gives both pointers one type, which the braced list needs to deduce its element type.
  for (const CGrammar* each : {&copy, const_cast<const CGrammar*>(&moved)}) {
    EXPECT_EQ(each->FindTokenTree("<a>").Name(), "<a>");
    EXPECT_EQ(Dump(each->GetTokenTree(0).GetExpansion(0)), "[lit:x]");
  }
}

TEST(GrammarTest, SharedExpansionsAreOneRange) {
  // The name is bytes 0 to 2 and the text "dog" bytes 3 to 5, which gives the offset and length
  // pairs (0, 3) and (3, 3) below. The string is declared before the grammar and so outlives it,
  // as the grammar's texts point into it.
  const std::string file = "<n>dog";
  CGrammar grammar(file);
  grammar.AddTokenTreeAt(0, 3);
  grammar.AddTokenTreeAt(0, 3);
  grammar.BeginExpansions(0);
  // Here the segment is added before its expansion, the reverse of AddExpansion followed by
  // AddSegment.
  grammar.AddSegmentAt(3, 3, CSegment_Entry::kLiteral);
  grammar.AddExpansionAt();
  // Tree 1 takes over the range of tree 0, so it must come after tree 0 has its expansion.
  grammar.ShareExpansions(1, 0);
  EXPECT_EQ(Dump(grammar.GetTokenTree(1).GetExpansion(0)), "[lit:dog]");
  // Compares addresses, not characters: a copy of "dog" would pass the check above but fail this
  // one.
  EXPECT_EQ(grammar.GetTokenTree(1).GetExpansion(0).GetSegment(0).Text().data(), file.data() + 3)
      << "a loaded grammar's texts are the file's own bytes";
}

}  // namespace
}  // namespace Tarv
