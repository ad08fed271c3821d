// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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
  // Hands the last message's body over, so that a large one is not kept after it is read.
  std::string TakeBody() { return std::move(body); }
  // Whether a message has begun but not ended: at the end of the input it is cut short.
  bool InMessage() const { return !buffer.empty() || inBody || skipping > 0; }

 private:
  EResult ReadHeader();
  void TakeIntoBody();
  void DropConsumed();

  std::string buffer;        // headers, and bytes past the body being read
  std::size_t consumed = 0;  // bytes of `buffer` already read
  // The body being read goes straight into a string of its size, which the server then
  // parses: an editor's whole file arrives in one message, and growing a buffer by doubling
  // and copying the body out of it held three times its size.
  std::string body;
  std::uint64_t wanted = 0;  // the body's length, once its header is read
  bool inBody = false;
  std::uint64_t skipping = 0;  // bytes of an over-large body still to drop
};

}  // namespace Tarv
