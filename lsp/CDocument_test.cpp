// SPDX-License-Identifier: MIT
#include "lsp/CDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

using EEncoding = CDocument::EEncoding;

// "é" is 2 bytes and 1 UTF-16 unit, "𝄞" 4 bytes and 2 units, a bad byte one U+FFFD: 1
// unit, or the 3 bytes of its UTF-8.
TEST(DocumentTest, CountsCharactersInTheEncodingAskedFor) {
  const CDocument document("ab\r\nx\xC3\xA9y\xF0\x9D\x84\x9Ez\rq\xFF<n>\n");
  const struct {
    std::uint32_t offset;
    std::uint32_t line;
    std::uint32_t utf16;
    std::uint32_t utf8;
  } cases[] = {
      {0, 0, 0, 0},  {2, 0, 2, 2},  {4, 1, 0, 0},   {7, 1, 2, 3},  {8, 1, 3, 4},
      {12, 1, 5, 8}, {13, 1, 6, 9}, {14, 2, 0, 0},  {15, 2, 1, 1}, {16, 2, 2, 4},
      {19, 2, 5, 7}, {20, 3, 0, 0}, {900, 3, 0, 0},
  };
  for (const auto& c : cases) {
    for (const EEncoding encoding : {EEncoding::kUtf16, EEncoding::kUtf8}) {
      const std::uint32_t character = encoding == EEncoding::kUtf16 ? c.utf16 : c.utf8;
      const CDocument::CPosition at = document.PositionAt(c.offset, encoding);
      EXPECT_EQ(at.line, c.line) << c.offset;
      EXPECT_EQ(at.character, character) << c.offset;
      if (c.offset <= document.Text().size()) {
        EXPECT_EQ(document.OffsetAt({c.line, character}, encoding), c.offset) << c.offset;
      }
    }
  }
  EXPECT_FALSE(document.IsUtf8());
  // Past a line's end, and past the last line: the end of each.
  EXPECT_EQ(document.OffsetAt({0, 50}, EEncoding::kUtf16), 2u);
  EXPECT_EQ(document.OffsetAt({70, 0}, EEncoding::kUtf16), document.Text().size());
}

TEST(DocumentTest, RecognisesTheFileByItsContentThenByItsName) {
  const struct {
    const char* path;
    const char* text;
    CDocument::EKind kind;
  } cases[] = {
      {"/a/letter.tpl", "", CDocument::EKind::kTemplate},
      {"/a/letter.grammar", "", CDocument::EKind::kGrammar},
      {"/a/notes.txt", "A comment.\n<template>\n", CDocument::EKind::kTemplate},
      {"/a/words", "<grammar>", CDocument::EKind::kGrammar},
      {"/a/page.tpl", "{{ other template language }}", CDocument::EKind::kTemplate},
      {"/a/notes.txt", "nothing", CDocument::EKind::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(CDocument::KindOf(c.path, c.text), c.kind) << c.path;
}

}  // namespace
}  // namespace Tarv
