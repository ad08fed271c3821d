// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarv {

// Splits the bytes of a Language Server Protocol stream into messages: headers ending in an
// empty line, of which Content-Length gives the body's size, then the body. Bytes that are
// not such a header are dropped up to the next "Content-Length:", so one bad message costs
// only itself; a body larger than tarv reads a file is skipped unread.
class CMessage_Reader {
 public:
  // Tarv reads no file of 2 GiB or more; no message may carry more.
  static constexpr std::uint64_t kMaxBody = 0x7FFFFFFF;
  // A header block longer than this is not one.
  static constexpr std::size_t kMaxHeader = 64 * 1024;

  enum class EResult : std::uint8_t {
    kNone,       // more bytes are needed
    kMessage,    // `Body()` holds one message's body
    kBadHeader,  // a header block without a usable Content-Length was dropped
    kTooLarge,   // a body over kMaxBody is being skipped
  };

  void Feed(std::string_view bytes);
  // The next thing the bytes fed so far hold.
  EResult Next();
  const std::string& Body() const { return body; }
  // Whether a message has begun but not ended: at the end of the input it is cut short.
  bool InMessage() const { return !buffer.empty() || wanted > 0 || skipping > 0; }

 private:
  EResult ReadHeader();
  void DropConsumed();

  std::string buffer;
  std::size_t consumed = 0;  // bytes of `buffer` already read
  std::uint64_t wanted = 0;  // body bytes still awaited; 0 while reading headers
  bool inBody = false;
  std::uint64_t skipping = 0;  // bytes of an over-large body still to drop
  std::string body;
};

}  // namespace Tarv
