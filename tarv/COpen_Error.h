// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "tarv/tarv.h"

namespace Tarv {

class CInput_File;

// The Error of a file that cannot be read, with its two halves kept apart, so that every
// caller words it alike: a template named on a command line, a grammar named by
// <grammar_file>, a host's Source::FromFile.
//
//   cannot open "letter.grammar " (relative to the current folder, /home/ann): No such file
//   or directory
class COpen_Error : public Error {
 public:
  // For `file`, which is not open; its finding is a cannot-open one under `file`'s name.
  static COpen_Error Of(const CInput_File& file);

  // What was tried: the name, quoted with its line ends written as \n and \r, and, for a
  // relative one, the folder it is relative to.
  const std::string& Tried() const { return tried; }
  // The system's reason ("No such file or directory", "Is a directory") or Tarv's own.
  const std::string& Reason() const { return reason; }

  // `name` in quotes, its line ends written as \n and \r.
  static std::string Quoted(const std::string& name);

 private:
  COpen_Error(const std::string& name, std::string whatWasTried, std::string why);

  std::string tried;
  std::string reason;
};

}  // namespace Tarv
