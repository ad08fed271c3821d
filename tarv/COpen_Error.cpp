// SPDX-License-Identifier: MIT
#include "tarv/COpen_Error.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "tagfile/CInput_File.h"

namespace Tarv {

namespace {

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  // A path that does not fit in 4096 bytes makes getcwd fail too; the empty result tells
  // WhatWasTried to leave the folder's name out.
  if (getcwd(folder.data(), folder.size()) == nullptr) return "";
  // getcwd ends the path with a zero byte, and the rest of the buffer must not reach the message.
  folder.resize(folder.find('\0'));
  return folder;
}

std::string WhatWasTried(const std::string& name) {
  std::string tried = COpen_Error::Quoted(name);
  // The current folder plays no part in finding an absolute name, and an empty name has nothing to
  // resolve.
  if (name.empty() || name.front() == '/') return tried;
  const std::string folder = CurrentFolder();
  return tried + (folder.empty() ? " (relative to the current folder)"
                                 : " (relative to the current folder, " + folder + ")");
}

std::string ReasonOf(const CInput_File& file) {
  using EFailure = CInput_File::EFailure;
  switch (file.Failure()) {
    case EFailure::kSystem: return std::strerror(file.ErrorNumber());
    case EFailure::kEmptyName: return "the name is empty";
    case EFailure::kZeroByte: return "the name holds a zero byte";
    case EFailure::kDevice: return "it is a device, not a regular file";
    case EFailure::kFifo: return "it is a FIFO (a named pipe), not a regular file";
    case EFailure::kNotRegular: return "it is not a regular file";
    case EFailure::kTooLarge: return "it holds 2 GiB or more, more than Tarv reads";
    case EFailure::kGrew: return "it gave more bytes than the size it stated (it grew while read)";
    case EFailure::kNone: break;
  }
  // Reached for kNone, so a file that recorded no failure still gets a reason to print.
  return "it could not be read";
}

Diagnostic FindingOf(const std::string& name, const std::string& tried, const std::string& why) {
  Diagnostic diagnostic;
  diagnostic.file = name;
  diagnostic.check = "cannot-open";
  diagnostic.message = "cannot open " + tried + ": " + why;
  return diagnostic;
}

}  // namespace

// The base is built first and copies both strings into its message; only then are they moved into
// the members, so FindingOf never reads an emptied string.
COpen_Error::COpen_Error(const std::string& name, std::string whatWasTried, std::string why)
    : Error({FindingOf(name, whatWasTried, why)}),
      tried(std::move(whatWasTried)),
      reason(std::move(why)) {}

COpen_Error COpen_Error::Of(const CInput_File& file) {
  return COpen_Error(file.Name(), WhatWasTried(file.Name()), ReasonOf(file));
}

// Only line ends are rewritten, which keeps the name on one line; quotes and backslashes pass
// unchanged, so the result is for reading and not for parsing back.
std::string COpen_Error::Quoted(const std::string& name) {
  std::string shown = "\"";
  for (const char c : name) {
    shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  }
  return shown + "\"";
}

}  // namespace Tarv
