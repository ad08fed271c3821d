// SPDX-License-Identifier: MIT
#include <utility>

#include "tagfile/CInput_File.h"
#include "tarv/tarv.h"

namespace Tarv {

Source::Source(std::string sourceName, std::string sourceBytes)
    : name(std::move(sourceName)),
      bytes(std::make_shared<const std::string>(std::move(sourceBytes))) {}

Source Source::FromFile(const std::string& path) {
  CInput_File file = CInput_File::Read(path);
  if (!file.IsOpen()) {
    Diagnostic diagnostic;
    diagnostic.file = path;
    diagnostic.check = "cannot-open";
    diagnostic.message =
        "cannot open the file: it is missing, unreadable, not a regular file, 2 GiB or more, or "
        "it gave more bytes than it stated (it grew while read)";
    throw Error({diagnostic});
  }
  return Source(path, file.TakeBytes());
}

Source Source::FromString(std::string name, std::string bytes) {
  return Source(std::move(name), std::move(bytes));
}

}  // namespace Tarv
