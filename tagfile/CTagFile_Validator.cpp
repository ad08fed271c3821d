#include "tagfile/CTagFile_Validator.h"

#include "app/COutput_Channel.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

// Logs how often `tag` occurs; true when exactly once.
bool CheckTagCount(COutput_Channel& log, std::string_view prefix, std::string_view file,
                   std::string_view tag) {
  switch (CTagFile_Manager::CountTag(file, tag)) {
    case 0:
      log << prefix << tag << " not found" << "\r\n";
      return false;
    case 1:
      log << prefix << tag << " Tag Found" << "\r\n";
      return true;
    default:
      log << prefix << tag << " Multiple Tags Found" << "\r\n";
      return false;
  }
}

}  // namespace

bool CTagFile_Validator::CheckTagPair(COutput_Channel& log, std::string_view prefix,
                                      std::string_view file, std::string_view openTag,
                                      std::string_view closeTag) {
  const bool openOnce = CheckTagCount(log, prefix, file, openTag);
  const bool closeOnce = CheckTagCount(log, prefix, file, closeTag);
  if (!openOnce || !closeOnce) {
    return false;
  }
  if (!CTagFile_Manager::TagsInOrder(file, openTag, closeTag)) {
    log << prefix << openTag << " and " << closeTag << " out of Order" << "\r\n";
    return false;
  }
  return true;
}

bool CTagFile_Validator::CheckBodyBalance(COutput_Channel& log, std::string_view prefix,
                                          std::string_view file) {
  try {
    const int opens = CTagFile_Manager::CountChar(file, "<body>", "</body>", '<');
    const int closes = CTagFile_Manager::CountChar(file, "<body>", "</body>", '>');
    if (opens != closes) {
      log << prefix << "Uneven Number of delimiters (< or >) in Body Data" << "\r\n";
      return false;
    }
    return true;
  } catch (const CTagFile_Manager::CountCharFailed&) {
    log << prefix << "Count Tags in body Failed. Possible missing body tags." << "\r\n";
    return false;
  }
}

}  // namespace Tarv
