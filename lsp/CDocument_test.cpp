// SPDX-License-Identifier: MIT
#include "lsp/CDocument.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <memory>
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

// An edit indexes only the lines around it: every position must be as in a document made
// from the edited text, line ends of each kind made, split and joined by the edit.
TEST(DocumentTest, AnEditLeavesThePositionsOfAFreshDocument) {
  const struct {
    const char* text;
    std::uint32_t begin;
    std::uint32_t end;
    const char* with;
  } cases[] = {
      {"ab\ncd\nef", 3, 3, "x"},
      {"ab\ncd\nef", 2, 3, ""},
      {"ab\ncd\nef", 0, 9, "\n\n"},
      {"ab\r\ncd", 3, 3, "x"},
      {"ab\r\ncd", 2, 3, ""},
      {"ab\rcd", 3, 3, "\n"},
      {"ab\ncd", 5, 5, "\r"},
      {"ab\ncd\r", 6, 6, "\n"},
      {"a\r\r\nb\n\nc", 2, 5, "\r\n\r"},
      {"", 0, 0, "one\ntwo\r\nthree\r"},
      {"x\ny", 0, 1, "\r"},
      {"x\ny", 1, 2, "\r"},
  };
  for (const auto& c : cases) {
    CDocument edited(c.text);
    ASSERT_TRUE(edited.Replace(c.begin, c.end, c.with));
    std::string text = c.text;
    text.replace(c.begin, c.end - c.begin, c.with);
    const CDocument fresh(text);
    ASSERT_EQ(edited.Text(), text) << c.text;
    EXPECT_EQ(edited.LineCount(), fresh.LineCount()) << c.text;
    for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
      const CDocument::CPosition a = edited.PositionAt(offset, EEncoding::kUtf16);
      const CDocument::CPosition b = fresh.PositionAt(offset, EEncoding::kUtf16);
      EXPECT_EQ(a.line, b.line) << c.text << " at " << offset;
      EXPECT_EQ(a.character, b.character) << c.text << " at " << offset;
    }
    for (std::uint32_t line = 1; line <= fresh.LineCount() + 1; ++line) {
      EXPECT_EQ(edited.OffsetOf({line, 1}), fresh.OffsetOf({line, 1})) << c.text << " " << line;
    }
  }
}

// Edits that would take a text to 2 GiB are refused whole: its offsets stay 32 bits. The
// inserted bytes are reserved, never touched, pages.
TEST(DocumentTest, AnEditThatWouldGrowTheTextTo2GiBIsRefused) {
  const std::size_t size = CDocument::kMaxBytes;
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(pages), size);
  CDocument document("<item>a</item>\n");
  EXPECT_FALSE(document.Replace(6, 6, huge));
  EXPECT_FALSE(document.Replace(0, 1, huge.substr(0, size - 13)));  // one byte over
  EXPECT_EQ(document.Text(), "<item>a</item>\n");
  EXPECT_EQ(document.LineCount(), 2U);
  EXPECT_TRUE(document.Replace(6, 7, "b"));  // the document stays usable
  EXPECT_EQ(document.Text(), "<item>b</item>\n");
  munmap(pages, size);
}

TEST(DocumentTest, AnEditLeavesBytesThatACheckStillReadsAsTheyWere) {
  CDocument document("<item>a</item>\n");
  const std::shared_ptr<const std::string> checked = document.SharedText();
  ASSERT_TRUE(document.Replace(6, 7, "b"));
  EXPECT_EQ(*checked, "<item>a</item>\n");
  EXPECT_EQ(document.Text(), "<item>b</item>\n");
  // Once nothing else reads them, the bytes are edited where they are.
  const std::string* own = &document.Text();
  ASSERT_TRUE(document.Replace(6, 7, "c"));
  EXPECT_EQ(&document.Text(), own);
  EXPECT_EQ(document.Text(), "<item>c</item>\n");
}

}  // namespace
}  // namespace Tarv
