// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "grammar/CSegment.h"

namespace Tarv::Testing {

// The banner that every run of tarv writes first, byte for byte.
inline const std::string kBanner =
    "\n--------------------------------\n"
    "   -- Tarv Version 1.2 Beta --\n"
    "--------------------------------\n"
    "Use the /h switch for parameter information.\n"
    "Tarv_Readme.txt for further information.\n"
    "\n------------------------------------------------\n";

// The hyphen line of sixty, with its line end, and the closing block that ends every run.
inline const std::string kLine60 = std::string(60, '-') + "\n";
inline const std::string kClosing = kLine60 + " -- Thank you for using Tarv -- \n" + kLine60;
inline const std::string kPseudoRandomLine = "*-> Operating in Pseudo Random Mode.\n";
inline const std::string kOutOfMemory = "*-> Out of memory. Template or Grammar too large.\n";

// `text` with the first `from` replaced by `to`; a missing `from` fails the test.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no '" << from << "' to replace";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// A grammar of words in layers: <l0> is a word of 5 or 6 bytes, and each <lN> up to <l`top`>
// is ten <l(N-1)>, so a text of <lN> holds 10^N words, about 5.75 x 10^(N-1) bytes.
inline std::string LayeredWordsGrammar(int top) {
  std::string tokenList;
  std::string sections =
      "<l0><item>amber </item><item>birch </item><item>cedar </item><item>dune </item></l0>";
  for (int level = 0; level <= top; ++level) {
    const std::string name = "l" + std::to_string(level);
    tokenList += "<item><" + name + "></item>";
    if (level == 0) continue;
    std::string item;
    for (int i = 0; i < 10; ++i) item += "<l" + std::to_string(level - 1) + ">";
    sections += "<" + name + "><item>" + item + "</item></" + name + ">";
  }
  return "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>" + tokenList +
         "</tokenlist><expansionlist>" + sections + "</expansionlist></body></grammar>";
}

// An expansion or a template body in one line: "[lit:The ][tok:<noun>]".
template <typename Segments>
std::string Dump(const Segments& segments) {
  std::string out;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(segments.GetSegmentCount()); ++i) {
    const CSegment segment = segments.GetSegment(i);
    out += (segment.IsLiteral() ? "[lit:" : "[tok:") + std::string(segment.Text()) + "]";
  }
  return out;
}

}  // namespace Tarv::Testing
