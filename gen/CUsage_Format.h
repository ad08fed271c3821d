// SPDX-License-Identifier: MIT
#pragma once

#include <tarv/tarv.h>

#include <string>

namespace Tarv {

// How tarv-gen --usage writes the counts of the items: one line an item, as a table under
// a heading, or as JSON lines {"token":T,"item":I,"line":L,"column":C,"count":N}.
class CUsage_Format {
 public:
  // `grammarFile` names the file of the places in the table.
  static std::string Table(const Usage& usage, const std::string& grammarFile);
  static std::string JsonLines(const Usage& usage);
};

}  // namespace Tarv
