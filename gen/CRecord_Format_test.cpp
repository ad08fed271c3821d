// SPDX-License-Identifier: MIT
#include "gen/CRecord_Format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {
namespace {

TEST(CRecord_Format, SeparatedWritesTheTextThenTheSeparator) {
  std::string out = "before|";
  CRecord_Format::Separated(std::string("\0", 1)).Append(out, 4, 9, "a\nb");
  EXPECT_EQ(out, std::string("before|a\nb\0", 11));
}

// One text per line: a line end is added only where the text has none.
TEST(CRecord_Format, LinesEndEachTextOnceAndSeparatorsAlways) {
  struct CCase {
    const char* name;
    CRecord_Format format;
    std::string text;
    std::string record;
  };
  const CCase cases[] = {
      {"lines", CRecord_Format::Lines(), "Ada", "Ada\n"},
      {"lines", CRecord_Format::Lines(), "Ada\n", "Ada\n"},
      {"lines", CRecord_Format::Lines(), "Ada\r\n", "Ada\r\n"},
      {"lines", CRecord_Format::Lines(), "Ada\n\n", "Ada\n\n"},
      {"lines", CRecord_Format::Lines(), "Ada\nBo", "Ada\nBo\n"},
      {"lines", CRecord_Format::Lines(), "\n", "\n"},
      {"newline", CRecord_Format::Separated("\n"), "Ada\n", "Ada\n\n"},
      {"newline", CRecord_Format::Separated("\n"), "Ada", "Ada\n"},
      {"nul", CRecord_Format::Separated(std::string(1, '\0')), "Ada\n", std::string("Ada\n\0", 5)},
  };
  for (const CCase& c : cases) {
    std::string out;
    c.format.Append(out, 0, 0, c.text);
    EXPECT_EQ(out, c.record) << c.name << " " << ::testing::PrintToString(c.text);
    EXPECT_EQ(c.text + std::string(*c.format.Trailer(c.text)), c.record) << c.name;
  }
  EXPECT_FALSE(CRecord_Format::JsonLines().Trailer("Ada\n"));
}

TEST(CRecord_Format, JsonLinesWritesIndexEffectiveSeedAndTextOnOneLine) {
  std::string out;
  CRecord_Format::JsonLines().Append(out, 3, 4294967295U, "Dear \"Ann\",\r\n\tbye");
  EXPECT_EQ(out, "{\"index\":3,\"seed\":4294967295,\"text\":\"Dear \\\"Ann\\\",\\r\\n\\tbye\"}\n");
}

// Any byte string comes back exactly: from "text" when it is UTF-8, else from "text_base64".
TEST(CRecord_Format, JsonLinesIsLosslessForEveryText) {
  const std::string cases[] = {
      "",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // valid 2-, 3- and 4-byte forms
      std::string("nul\0inside", 10),
      "\xFF latin-1 \xE9t\xE9",
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "cut \xE2\x82",      // a sequence cut short
  };
  for (const std::string& text : cases) {
    std::string out;
    CRecord_Format::JsonLines().Append(out, 0, 0, text);
    ASSERT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1);
    const nlohmann::json record = nlohmann::json::parse(out);
    const bool valid = CRecord_Format::IsValidUtf8(text);
    EXPECT_EQ(record.contains("text_base64"), !valid) << out;
    if (valid) {
      EXPECT_EQ(record["text"].get<std::string>(), text);
    } else {
      EXPECT_EQ(record["text_base64"].get<std::string>(), CRecord_Format::Base64(text));
      EXPECT_NE(record["text"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
    }
  }
}

// Offsets count the text's bytes, which "text_base64" holds when it is not UTF-8.
TEST(CRecord_Format, TracedJsonLinesEndsTheRecordWithItsTrace) {
  TracedText traced;
  traced.text = "\xFFgo";
  TraceRecord systematic;
  systematic.begin = 1;
  systematic.end = 3;
  systematic.token = "<w\xFF>";
  systematic.item = 4;
  systematic.place = {2, 9};
  systematic.systematic = 7;
  systematic.templatePlace = {3, 14};
  traced.records.push_back(systematic);
  traced.complete = false;
  std::string out;
  CRecord_Format::TracedJsonLines().Append(out, 0, 5, traced);
  EXPECT_EQ(out,
            "{\"index\":0,\"seed\":5,\"text\":\"\xEF\xBF\xBDgo\",\"text_base64\":\"/2dv\","
            "\"trace\":[{\"begin\":1,\"end\":3,\"token\":\"<w\xEF\xBF\xBD>\",\"item\":4,"
            "\"line\":2,\"column\":9,\"depth\":0,\"systematic\":7,\"template_line\":3,"
            "\"template_column\":14}],\"trace_complete\":false}\n");
  EXPECT_TRUE(CRecord_Format::TracedJsonLines().WantsTraces());
  EXPECT_FALSE(CRecord_Format::JsonLines().WantsTraces());
}

TEST(CRecord_Format, Base64PadsTheLastGroup) {
  EXPECT_EQ(CRecord_Format::Base64(""), "");
  EXPECT_EQ(CRecord_Format::Base64("f"), "Zg==");
  EXPECT_EQ(CRecord_Format::Base64("fo"), "Zm8=");
  EXPECT_EQ(CRecord_Format::Base64("foo"), "Zm9v");
  EXPECT_EQ(CRecord_Format::Base64("\xFF\xFE\xFD\xFC"), "//79/A==");
}

// A text of kinds of bytes, `size` long: each kind repeated from a byte that no piece
// boundary can be chosen at, so that pieces meet UTF-8 sequences, valid and not, everywhere.
std::string Bytes(std::string_view kind, std::size_t size) {
  std::string text;
  while (text.size() < size) text += kind;
  text.resize(size);
  return text;
}

// Written in pieces, a traced text's record is the one Append makes whole, whatever bytes
// stand where a piece ends, and each piece but the last is at least a piece long.
TEST(CRecord_Format, TracedRecordInPiecesIsTheWholeRecord) {
  constexpr std::size_t kLarge = 5 * CRecord_Format::kPieceBytes + 7;
  const std::string cases[] = {
      "",
      "short \xC3\xA9",
      Bytes("plain text. ", kLarge),
      Bytes("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"
            "5 \xF0\x9F\x98\x80 ",
            kLarge),
      Bytes("ab\xFF\xC3 \xE2\x82x\xF0\x9F\x98", kLarge),
      Bytes("\xC3\xA9\xE2\x82\xAC", kLarge),
      Bytes("a\xC3\xA9", kLarge) + "\xC3",
      Bytes("\"\\\n\x01", kLarge),
  };
  const CRecord_Format format = CRecord_Format::TracedJsonLines();
  for (const std::string& text : cases) {
    TracedText traced;
    traced.text = text;
    for (std::size_t i = 0; i < 20'000; ++i) {
      TraceRecord record;
      record.begin = i;
      record.end = i + 1;
      record.token = i % 3 == 0 ? "<w\xFF>" : "<w>";
      record.item = i % 5 == 0 ? TraceRecord::kNone : 1;
      record.depth = i % 4;
      if (i % 7 == 0) record.named = "alias";
      if (i % 11 == 0) record.systematic = 3;
      traced.records.push_back(record);
    }
    traced.complete = text.size() % 2 == 0;
    std::string whole;
    format.Append(whole, 12, 34, traced);
    std::vector<std::string> pieces;
    EXPECT_TRUE(format.Write(12, 34, traced, [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    }));
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), CRecord_Format::kPieceBytes);
      }
      joined += pieces[i];
    }
    EXPECT_EQ(joined, whole) << text.substr(0, 20);
    EXPECT_GE(pieces.size(), whole.size() / CRecord_Format::kPieceBytes / 2) << text.substr(0, 20);
    std::size_t handed = 0;
    EXPECT_FALSE(format.Write(12, 34, traced, [&](std::string_view) { return ++handed < 2; }));
    EXPECT_EQ(handed, 2U) << "no piece after a refused one";
  }
}

}  // namespace
}  // namespace Tarv
