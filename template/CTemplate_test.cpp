// SPDX-License-Identifier: MIT
#include "template/CTemplate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarv {
namespace {

// Tests CTemplate by itself, adding segments by hand instead of loading a file. A new template has
// no names and no segments, so even index 0 throws. The other tests check that segments keep their
// order and text, that an index outside 0 to count - 1 throws, and that a token's text decides its
// kind as it is added.
TEST(TemplateTest, NewTemplateIsEmpty) {
  const CTemplate empty;
  EXPECT_EQ(empty.GetSegmentCount(), 0u);
  EXPECT_EQ(empty.grammarFileName, "");
  EXPECT_EQ(empty.templateFileName, "");
  for (const std::int32_t index : {0, -1, 1}) {
    EXPECT_THROW(empty.GetSegment(index), CTemplate::InvalidIndex) << index;
  }
}

TEST(TemplateTest, BodyKeepsItsSegmentsInOrderUnderTheIndexRule) {
  CTemplate body;
  std::string text = "The ";
  body.AddSegment(true, text);
  // Changing the caller's string after the call shows that the segment does not follow it: segment
  // 0 must still read "The ".
  text = "changed";
  body.AddSegment(false, "<noun>");
  body.AddSegment(true, ".\r\n");
  ASSERT_EQ(body.GetSegmentCount(), 3u);
  EXPECT_EQ(body.GetSegment(0).Text(), "The ");
  EXPECT_FALSE(body.GetSegment(1).IsLiteral());
  EXPECT_TRUE(body.GetSegment(2).IsLiteral());
  EXPECT_EQ(body.GetSegment(2).Text(), ".\r\n");
  // With three segments, 3 is the first index past the end. The extreme values guard the range
  // check against sign and overflow mistakes.
  for (const std::int32_t index : {3, 4, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_THROW(body.GetSegment(index), CTemplate::InvalidIndex) << index;
  }
}

TEST(TemplateTest, TokensAreCompiledToTheirKinds) {
  const std::vector<std::pair<std::string, ESegment_Kind>> cases = {
      {"<noun>", ESegment_Kind::kToken},
      {"<named<pet><noun>>", ESegment_Kind::kNamed},
      {"<systematic<g><greet>>", ESegment_Kind::kSystematic},
      {"<Named<pet><noun>>", ESegment_Kind::kInvalid},  // keywords are case-sensitive
      {"<", ESegment_Kind::kInvalid},
      {"<a<b>", ESegment_Kind::kInvalid},
  };
  // One template takes all tokens, so segment i belongs to case i. Invalid tokens keep their place
  // as well, which puts the literal added last at index 6.
  CTemplate body;
  for (const auto& [token, kind] : cases) body.AddSegment(false, token);
  body.AddSegment(true, "text");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(body.GetSegment(static_cast<std::int32_t>(i)).Kind(), cases[i].second)
        << cases[i].first;
  }
  EXPECT_EQ(body.GetSegment(static_cast<std::int32_t>(cases.size())).Kind(),
            ESegment_Kind::kLiteral);
}

}  // namespace
}  // namespace Tarv
