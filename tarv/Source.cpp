// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "tagfile/CInput_File.h"
#include "tarv/COpen_Error.h"
#include "tarv/tarv.h"

namespace Tarv {

// The bytes go into a shared constant string, so several holders can use one buffer and none can
// change it through this pointer.
Source::Source(std::string sourceName, std::string sourceBytes)
    : name(std::move(sourceName)),
      bytes(std::make_shared<const std::string>(std::move(sourceBytes))) {}

Source Source::FromFile(const std::filesystem::path& filePath) {
  const std::string path = filePath.string();  // the bytes of the name, as POSIX keeps them
  CInput_File file = CInput_File::Read(path);
  if (!file.IsOpen()) throw COpen_Error::Of(file);
  return Source(path, file.TakeBytes());
}

Source Source::FromString(std::string name, std::string bytes) {
  return Source(std::move(name), std::move(bytes));
}

// The private constructor first gives the source an empty string of its own, so a null pointer
// passed here leaves valid empty bytes.
Source Source::FromShared(std::string name, std::shared_ptr<const std::string> bytes) {
  Source source(std::move(name), std::string());
  if (bytes) source.bytes = std::move(bytes);
  return source;
}

namespace {

[[noreturn]] void ThrowUnread(std::string name, std::size_t maxBytes) {
  Diagnostic diagnostic;
  diagnostic.file = std::move(name);
  diagnostic.check = "cannot-open";
  diagnostic.message =
      "cannot be read to its end, or holds more than " + std::to_string(maxBytes) + " bytes";
  throw Error({diagnostic});
}

}  // namespace

// Reads until end of input and leaves the descriptor open for the caller. At the top of each round
// bytes holds at most maxBytes, so the subtraction leaves at least 1 to ask for. With a bound of
// 10, an input of 11 bytes is read whole and then refused.
Source Source::FromDescriptor(std::string name, int fd, std::size_t maxBytes) {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    // One byte past the bound tells that the input goes on, without reading on.
    const std::size_t wanted = std::min(sizeof buffer, maxBytes + 1 - bytes.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got == 0) return Source(std::move(name), std::move(bytes));
    // A signal that interrupts the read before any byte came is no failure, so the same read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowUnread(std::move(name), maxBytes);
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > maxBytes) ThrowUnread(std::move(name), maxBytes);
  }
}

}  // namespace Tarv
