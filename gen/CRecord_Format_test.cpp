// SPDX-License-Identifier: MIT
#include "gen/CRecord_Format.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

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

}  // namespace
}  // namespace Tarv
