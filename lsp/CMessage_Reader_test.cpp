// SPDX-License-Identifier: MIT
#include "lsp/CMessage_Reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarv {
namespace {

// What the reader makes of a stream, as "body" for a message, "!header", "!large".
std::vector<std::string> Read(const std::vector<std::string>& pieces) {
  // One reader takes all the pieces, so a header or body split between two of them depends on the
  // state it keeps from one Feed to the next.
  CMessage_Reader reader;
  std::vector<std::string> seen;
  for (const std::string& piece : pieces) {
    reader.Feed(piece);
    // Everything complete is drained before the next piece is fed. The body is copied at once,
    // because the next header that announces a body clears it.
    for (CMessage_Reader::EResult result;
         (result = reader.Next()) != CMessage_Reader::EResult::kNone;) {
      if (result == CMessage_Reader::EResult::kMessage) seen.push_back(reader.Body());
      if (result == CMessage_Reader::EResult::kBadHeader) seen.push_back("!header");
      if (result == CMessage_Reader::EResult::kTooLarge) seen.push_back("!large");
    }
  }
  return seen;
}

TEST(MessageReaderTest, SplitsTheStreamIntoMessagesAndDropsWhatIsNotOne) {
  // In the case that lies short, 3 bytes give {"a and leave ":1} in front of the next header. That
  // block has no field named Content-Length, so it is reported as "!header", and reading resumes
  // at the "Content-Length:" inside it.
  const struct {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> expected;
  } cases[] = {
      {"two in one piece",
       {"Content-Length: 2\r\n\r\n{}Content-Length: 3\r\n\r\n[1]"},
       {"{}", "[1]"}},
      {"a byte at a time", {"C", "ontent-Length: 2", "\r", "\n\r\n", "{", "}"}, {"{}"}},
      {"other fields and any case",
       {"content-length:  4 \r\nContent-Type: application/vscode-jsonrpc\r\n\r\nnull"},
       {"null"}},
      {"no Content-Length",
       {"Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1"},
       {"!header", "1"}},
      {"a length that is not a number",
       {"Content-Length: 1x\r\n\r\nContent-Length: 1\r\n\r\n2"},
       {"!header", "2"}},
      {"a length that lies short",
       {"Content-Length: 3\r\n\r\n{\"a\":1}Content-Length: 1\r\n\r\n3"},
       {"{\"a", "!header", "3"}},
      {"a zero length", {"Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\n4"}, {"", "4"}},
      {"over 2 GiB, its body skipped",
       {"Content-Length: 2147483648\r\n\r\n", std::string(1 << 20, 'x'),
        "Content-Length: 1\r\n\r\n5"},
       {"!large"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.pieces), c.expected) << c.what;
}

// The length is 2^31 + 1. The loop feeds 2048 pieces of 2^20 bytes, which is 2^31, so one byte is
// still to be skipped: the "x" before the next header. Feed does the skipping itself, without a
// call to Next in between.
TEST(MessageReaderTest, ABodyOver2GiBIsSkippedWithoutBeingKept) {
  CMessage_Reader reader;
  reader.Feed("Content-Length: 2147483649\r\n\r\n");
  EXPECT_EQ(reader.Next(), CMessage_Reader::EResult::kTooLarge);
  const std::string mebibyte(1 << 20, 'x');
  for (int i = 0; i < 2048; ++i) reader.Feed(mebibyte);
  reader.Feed("xContent-Length: 1\r\n\r\n6");
  EXPECT_EQ(reader.Next(), CMessage_Reader::EResult::kMessage);
  EXPECT_EQ(reader.Body(), "6");
}

}  // namespace
}  // namespace Tarv
