// SPDX-License-Identifier: MIT
#include "lsp/CJson_Reader.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarv {
namespace {

using json = nlohmann::json;

// The same values as nlohmann's own parser, and the same refusals.
TEST(JsonReaderTest, ReadsWhatTheLibrarysParserReads) {
  // The malformed texts matter as much as the valid ones. 18446744073709551615 is the largest
  // unsigned 64-bit value, so it must arrive through the unsigned event.
  const char* cases[] = {
      R"({"jsonrpc":"2.0","id":1,"method":"x","params":{"a":[1,-2,3.5,true,null,"é"]}})",
      R"([[],{},[{"k":[[]]}],""])",
      R"({"k":1,"k":2})",
      R"("a\nb\u0000c")",
      R"(18446744073709551615)",
      R"({"text":"<item>one</item>\n<item>two</item>"})",
      R"({"a":})",
      R"([1,2)",
      R"({} {})",
      "",
      "\"\xFF\"",
  };
  for (const char* text : cases) {
    // The false turns exceptions off, so a refused text gives a discarded value that can be
    // compared with the reader's.
    const json expected = json::parse(text, nullptr, false);
    const json read = CJson_Reader::Parse(text);
    EXPECT_EQ(read.is_discarded(), expected.is_discarded()) << text;
    if (!expected.is_discarded()) {
      EXPECT_EQ(read, expected) << text;
    }
  }
}

}  // namespace
}  // namespace Tarv
