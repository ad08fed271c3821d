#include "grammar/CGrammar.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "grammar/CExpansion_Node.h"
#include "grammar/CSegment.h"
#include "grammar/CToken_Tree.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

using Testing::Dump;

CExpansion_Node Node(const std::vector<std::string>& literals) {
  CExpansion_Node node;
  for (const std::string& text : literals) node.AddSegment(CSegment(1, text));
  return node;
}

// Every index outside 0..count-1, negative ones included, throws the class's own type.
template <typename InvalidIndex, typename Get>
void ExpectOnlyValidIndexesWork(Get get, std::int32_t count) {
  for (const std::int32_t bad : {INT32_MIN, -1, count, count + 1, INT32_MAX}) {
    EXPECT_THROW(get(bad), InvalidIndex) << bad;
  }
  for (std::int32_t good = 0; good < count; ++good) {
    EXPECT_NO_THROW(get(good)) << good;
  }
}

TEST(ExpansionNodeTest, HoldsCopiesOfItsSegmentsInOrder) {
  CExpansion_Node node;
  EXPECT_EQ(node.GetSegmentCount(), 0u);
  ExpectOnlyValidIndexesWork<CExpansion_Node::InvalidIndex>(
      [&](std::int32_t i) { return node.GetSegment(i); }, 0);
  CSegment segment(1, "The ");
  node.AddSegment(segment);
  segment.text = "changed";
  node.AddSegment(CSegment(0, "<noun>"));
  node.AddSegment(CSegment(1, " runs.\r\n"));
  EXPECT_EQ(node.GetSegmentCount(), 3u);
  EXPECT_EQ(Dump(node), "[lit:The ][tok:<noun>][lit: runs.\r\n]");
  ExpectOnlyValidIndexesWork<CExpansion_Node::InvalidIndex>(
      [&](std::int32_t i) { return node.GetSegment(i); }, 3);
}

TEST(TokenTreeTest, HoldsCopiesOfItsExpansionsEmptyOnesIncluded) {
  CToken_Tree tree;
  EXPECT_EQ(tree.GetExpansionCount(), 0u);
  ExpectOnlyValidIndexesWork<CToken_Tree::InvalidIndex>(
      [&](std::int32_t i) { return tree.GetExpansion(i); }, 0);
  CExpansion_Node first = Node({"dog"});
  tree.AddExpansion(first);
  first.AddSegment(CSegment(1, "later"));
  tree.AddExpansion(CExpansion_Node());
  ASSERT_EQ(tree.GetExpansionCount(), 2u);
  EXPECT_EQ(Dump(tree.GetExpansion(0)), "[lit:dog]");
  EXPECT_EQ(tree.GetExpansion(1).GetSegmentCount(), 0u);
  ExpectOnlyValidIndexesWork<CToken_Tree::InvalidIndex>(
      [&](std::int32_t i) { return tree.GetExpansion(i); }, 2);

  const CToken_Tree copy = tree;  // a deep copy: the original can change on its own
  tree.AddExpansion(Node({"cat"}));
  EXPECT_EQ(copy.GetExpansionCount(), 2u);
}

CToken_Tree Tree(const std::string& name, const std::string& literal) {
  CToken_Tree tree;
  tree.name = name;
  tree.AddExpansion(Node({literal}));
  return tree;
}

TEST(GrammarTest, IndexRuleAndStoredTrees) {
  CGrammar grammar;
  EXPECT_EQ(grammar.GetTokenTreeCount(), 0u);
  ExpectOnlyValidIndexesWork<CGrammar::InvalidIndex>(
      [&](std::int32_t i) { return grammar.GetTokenTree(i).name; }, 0);
  CToken_Tree tree = Tree("<noun>", "dog");
  grammar.AddTokenTree(tree);
  tree.name = "<verb>";
  tree.AddExpansion(Node({"runs"}));
  grammar.AddTokenTree(tree);
  ASSERT_EQ(grammar.GetTokenTreeCount(), 2u);
  EXPECT_EQ(grammar.GetTokenTree(0).name, "<noun>");
  EXPECT_EQ(grammar.GetTokenTree(0).GetExpansionCount(), 1u);
  EXPECT_EQ(grammar.GetTokenTree(1).GetExpansionCount(), 2u);
  const CGrammar& constGrammar = grammar;
  ExpectOnlyValidIndexesWork<CGrammar::InvalidIndex>(
      [&](std::int32_t i) { return constGrammar.GetTokenTree(i).name; }, 2);

  // Expansions added through GetTokenTree land in the grammar.
  grammar.GetTokenTree(0).AddExpansion(Node({"cat"}));
  EXPECT_EQ(Dump(grammar.FindTokenTree("<noun>").GetExpansion(1)), "[lit:cat]");
  EXPECT_EQ(&grammar.FindTokenTree("<verb>"), &constGrammar.GetTokenTree(1));
}

TEST(GrammarTest, FindTokenTreeMatchesWholeNamesAndTheLastDuplicateWins) {
  CGrammar grammar;
  grammar.AddTokenTree(Tree("<noun>", "first"));
  grammar.AddTokenTree(Tree("<verb>", "runs"));
  grammar.AddTokenTree(Tree("", "unnamed"));
  grammar.AddTokenTree(Tree("<noun>", "last"));
  grammar.AddTokenTree(Tree("<adj>", "big"));
  EXPECT_EQ(&grammar.FindTokenTree("<noun>"), &grammar.GetTokenTree(3));
  EXPECT_EQ(&grammar.FindTokenTree(""), &grammar.GetTokenTree(2));
  for (const std::string name : {"noun", "<Noun>", "<noun> ", " <noun>", "<noun", "<nou>"}) {
    EXPECT_THROW(grammar.FindTokenTree(name), CGrammar::TokenNotFound) << name;
  }
  EXPECT_THROW(CGrammar().FindTokenTree("<noun>"), CGrammar::TokenNotFound);
}

}  // namespace
}  // namespace Tarv
