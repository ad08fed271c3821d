#pragma once

#include <string_view>

namespace Tarv {

class COutput_Channel;
class CTag_Census;

// The structural checks that template and grammar validation share. Each writes one log
// line per finding, every line beginning with the stage prefix that the caller passes
// ("*Validate Grammar*->" or "*Validate Template*->") and ending in "\r\n".
class CTagFile_Validator {
 public:
  // Both tags must occur exactly once, with at least one byte between them. Logs a
  // " Tag Found", " not found" or " Multiple Tags Found" line for each tag, and an
  // " out of Order" line for a pair found once each but out of order. False when it fails.
  // The census must hold both tags.
  static bool CheckTagPair(COutput_Channel& log, std::string_view prefix, const CTag_Census& census,
                           std::string_view openTag, std::string_view closeTag);

  // The body must hold as many "<" as ">" bytes. False, with a logged line, when it does not
  // or when the body cannot be found. The census must hold "<body>" and "</body>".
  static bool CheckBodyBalance(COutput_Channel& log, std::string_view prefix, std::string_view file,
                               const CTag_Census& census);
};

}  // namespace Tarv
