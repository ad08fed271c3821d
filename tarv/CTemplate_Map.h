// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace Tarv {

// Where the parts of a template lie in its file: the body split exactly as tarv's loader
// splits it, with the offset of every segment kept.
class CTemplate_Map {
 public:
  static constexpr std::size_t kNone = std::string_view::npos;

  struct CPlace {
    bool literal = true;
    std::size_t begin = 0;  // first byte; for a literal that an odd "<" interrupted, its first
    std::size_t end = 0;    // just past the last byte
  };

  static CTemplate_Map Read(std::string_view file);

  std::size_t bodyBegin = kNone;  // just past "<body>"
  std::size_t bodyEnd = kNone;    // where "</body>" begins
  std::vector<CPlace> segments;   // in the order tarv adds them
};

}  // namespace Tarv
