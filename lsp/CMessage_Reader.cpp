// SPDX-License-Identifier: MIT
#include "lsp/CMessage_Reader.h"

#include <algorithm>
#include <cctype>

namespace Tarv {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kLengthField = "Content-Length:";

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The Content-Length of a header block, kNoLength when it has none or a field is not one;
// a value past kHuge is kept as kHuge (a stream that long is skipped to its end).
constexpr std::uint64_t kNoLength = UINT64_MAX;
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
std::uint64_t ContentLength(std::string_view header) {
  std::uint64_t length = kNoLength;
  while (!header.empty()) {
    const std::size_t end = std::min(header.find("\r\n"), header.size());
    const std::string_view line = header.substr(0, end);
    header.remove_prefix(std::min(end + 2, header.size()));
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return kNoLength;
    if (!SameLetters(Trimmed(line.substr(0, colon)), "content-length")) continue;
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (value.empty()) return kNoLength;
    length = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return kNoLength;
      length = std::min(length * 10 + static_cast<std::uint64_t>(c - '0'), kHuge);
    }
  }
  return length;
}

}  // namespace

void CMessage_Reader::Feed(std::string_view bytes) {
  const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skipping, bytes.size()));
  skipping -= dropped;
  bytes.remove_prefix(dropped);
  if (inBody) {
    // Every byte before these is in the body already: the buffer is empty.
    const auto missing =
        static_cast<std::size_t>(std::min<std::uint64_t>(wanted - body.size(), bytes.size()));
    body.append(bytes.substr(0, missing));
    bytes.remove_prefix(missing);
  }
  buffer.append(bytes);
}

CMessage_Reader::EResult CMessage_Reader::Next() {
  if (skipping > 0) return EResult::kNone;
  if (!inBody) {
    const EResult header = ReadHeader();
    if (header != EResult::kMessage) return header;
    TakeIntoBody();
  }
  if (body.size() < wanted) return EResult::kNone;
  wanted = 0;
  inBody = false;
  return EResult::kMessage;
}

// Moves what the buffer holds of the body just announced into the body.
void CMessage_Reader::TakeIntoBody() {
  body.clear();
  // A lying length must not reserve gigabytes: past this, the body grows as it comes.
  constexpr std::uint64_t kMostReserved = std::uint64_t{64} << 20;
  body.reserve(static_cast<std::size_t>(std::min(wanted, kMostReserved)));
  const auto here =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - consumed, wanted));
  body.append(buffer, consumed, here);
  consumed += here;
  DropConsumed();
}

// kMessage once a header gives the length of a body to await.
CMessage_Reader::EResult CMessage_Reader::ReadHeader() {
  const std::size_t end = buffer.find(kHeaderEnd, consumed);
  if (end == std::string::npos) {
    if (buffer.size() - consumed <= kMaxHeader) return EResult::kNone;
    // Kept: the bytes that may begin the next header's end.
    consumed = buffer.size() - (kHeaderEnd.size() - 1);
    DropConsumed();
    return EResult::kBadHeader;
  }
  const std::uint64_t length =
      ContentLength(std::string_view(buffer).substr(consumed, end - consumed));
  if (length == kNoLength) {
    // A message cut short by a lying length leaves its tail before the next header.
    const std::size_t next = buffer.find(kLengthField, consumed + 1);
    consumed = next < end ? next : end + kHeaderEnd.size();
    DropConsumed();
    return EResult::kBadHeader;
  }
  consumed = end + kHeaderEnd.size();
  if (length > kMaxBody) {
    const std::size_t here = std::min<std::size_t>(buffer.size() - consumed, length);
    consumed += here;
    skipping = length - here;
    DropConsumed();
    return EResult::kTooLarge;
  }
  wanted = length;
  inBody = true;
  return EResult::kMessage;
}

void CMessage_Reader::DropConsumed() {
  if (consumed == buffer.size()) {
    buffer.clear();
    // Headers and the bytes after a body are small; a large read is not kept for them.
    if (buffer.capacity() > kMaxHeader * 4) buffer.shrink_to_fit();
    consumed = 0;
  } else if (consumed > buffer.size() / 2) {
    buffer.erase(0, consumed);
    consumed = 0;
  }
}

}  // namespace Tarv
