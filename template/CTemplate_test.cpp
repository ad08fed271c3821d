#include "template/CTemplate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace Tarv {
namespace {

TEST(TemplateTest, NewTemplateIsEmpty) {
  const CTemplate empty;
  EXPECT_EQ(empty.GetSegmentCount(), 0u);
  EXPECT_EQ(empty.grammarFileName, "");
  EXPECT_EQ(empty.templateFileName, "");
  for (const std::int32_t index : {0, -1, 1}) {
    EXPECT_THROW(empty.GetSegment(index), CTemplate::InvalidIndex) << index;
  }
}

TEST(TemplateTest, BodyHoldsCopiesInOrderUnderTheIndexRule) {
  CTemplate body;
  CSegment segment(1, "The ");
  body.AddSegment(segment);
  segment.text = "changed";
  body.AddSegment(CSegment(0, "<noun>"));
  body.AddSegment(CSegment(1, ".\r\n"));
  ASSERT_EQ(body.GetSegmentCount(), 3u);
  EXPECT_EQ(body.GetSegment(0).text, "The ");
  EXPECT_EQ(body.GetSegment(1).literal, 0);
  EXPECT_EQ(body.GetSegment(2).literal, 1);
  EXPECT_EQ(body.GetSegment(2).text, ".\r\n");
  for (const std::int32_t index : {3, 4, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_THROW(body.GetSegment(index), CTemplate::InvalidIndex) << index;
  }
}

}  // namespace
}  // namespace Tarv
