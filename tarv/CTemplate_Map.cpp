// SPDX-License-Identifier: MIT
#include "tarv/CTemplate_Map.h"

#include <cstdint>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

CTemplate_Map CTemplate_Map::Read(std::string_view file) {
  CTemplate_Map map;
  const std::size_t open = CTagFile_Manager::Find(file, "<body>", 0);
  const std::size_t close = CTagFile_Manager::Find(file, "</body>", 0);
  if (open == kNone || close == kNone) return map;
  map.bodyBegin = open + 6;
  map.bodyEnd = close;
  // The same rules as the loader: a token runs from a "<" until as many ">" as "<" have
  // been seen since the last token ended, a ">" in literal text included.
  std::int64_t opens = 0;
  std::int64_t closes = 0;
  bool inToken = false;
  std::size_t literalBegin = kNone;
  std::size_t literalEnd = 0;
  std::size_t tokenBegin = kNone;
  const auto flushLiteral = [&] {
    if (literalBegin != kNone) {
      map.segments.push_back({true, literalBegin, literalEnd});
      literalBegin = kNone;
    }
  };
  for (std::size_t i = map.bodyBegin; i < close; ++i) {
    const char c = file[i];
    if (c == '<') {
      ++opens;
      inToken = true;
    } else if (c == '>') {
      ++closes;
    }
    if (inToken) {
      if (tokenBegin == kNone) tokenBegin = i;
    } else {
      if (literalBegin == kNone) literalBegin = i;
      literalEnd = i + 1;
    }
    if (opens == 1 && closes == 0) {
      flushLiteral();
    } else if (opens >= 1 && opens == closes) {
      map.segments.push_back({false, tokenBegin, i + 1});
      tokenBegin = kNone;
      opens = 0;
      closes = 0;
      inToken = false;
    }
  }
  flushLiteral();
  return map;
}

}  // namespace Tarv
