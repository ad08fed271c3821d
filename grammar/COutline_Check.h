// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

class COutput_Channel;

// The structural check that template and grammar validation share: the tag-file reader's
// outline findings, written as log lines that begin with the stage's prefix
// ("*Validate Grammar*->" or "*Validate Template*->") and end in "\r\n".
class COutline_Check {
 public:
  // `pairs` lists the opening and closing tag of each pair in turn. True when every tag
  // occurs once, each pair in order, and the body is balanced.
  // `kept`, when given, receives the findings with their places.
  static bool Run(COutput_Channel& log, std::string_view prefix, std::string_view file,
                  std::span<const std::string_view> pairs,
                  std::vector<CTagFile_Manager::CFinding>* kept);
  // The same, taking the places of `marks` in the same pass over the file.
  static bool Run(COutput_Channel& log, std::string_view prefix, std::string_view file,
                  std::span<const std::string_view> pairs, CTagFile_Manager::CMark_Places& marks,
                  std::vector<CTagFile_Manager::CFinding>* kept);

 private:
  static bool Write(COutput_Channel& log, std::string_view prefix,
                    std::span<const std::string_view> pairs,
                    const std::vector<CTagFile_Manager::CFinding>& findings);
};

}  // namespace Tarv
