/*
 * Turns the counts and first places of an already taken census into log lines and a pass or fail.
 * The pair check relies on the census alone, while the balance check also reads the file text
 * between the body tags. Both give up at the first stage that fails, so later comparisons can rely
 * on real offsets.
 */
#include "tagfile/CTagFile_Validator.h"

#include <algorithm>

#include "app/COutput_Channel.h"
#include "tagfile/CTag_Census.h"

namespace Tarv {

namespace {

// Logs how often `tag` occurs; true when exactly once.
bool CheckTagCount(COutput_Channel& log, std::string_view prefix, const CTag_Census& census,
                   std::string_view tag) {
  switch (census.Count(tag)) {
    case 0:
      log << prefix << tag << " not found"
          << "\r\n";
      return false;
    case 1:
      log << prefix << tag << " Tag Found"
          << "\r\n";
      return true;
    default:
      log << prefix << tag << " Multiple Tags Found"
          << "\r\n";
      return false;
  }
}

}  // namespace

bool CTagFile_Validator::CheckTagPair(COutput_Channel& log, std::string_view prefix,
                                      const CTag_Census& census, std::string_view openTag,
                                      std::string_view closeTag) {
  // Both tags are counted before either result is judged, so a missing opening tag does not hide a
  // finding about the closing one.
  const bool openOnce = CheckTagCount(log, prefix, census, openTag);
  const bool closeOnce = CheckTagCount(log, prefix, census, closeTag);
  if (!openOnce || !closeOnce) {
    return false;
  }
  // In order when at least one byte lies between the end of the opening tag and the start
  // of the closing tag.
  if (census.First(openTag) + openTag.size() >= census.First(closeTag)) {
    // With "<body>" at 0 and "</body>" at 6, 0 + 6 >= 6 holds, so an empty pair ends here too.
    log << prefix << openTag << " and " << closeTag << " out of Order"
        << "\r\n";
    return false;
  }
  return true;
}

bool CTagFile_Validator::CheckBodyBalance(COutput_Channel& log, std::string_view prefix,
                                          std::string_view file, const CTag_Census& census) {
  const std::size_t open = census.First("<body>");
  const std::size_t close = census.First("</body>");
  if (open == std::string_view::npos || close == std::string_view::npos) {
    log << prefix << "Count Tags in body Failed. Possible missing body tags."
        << "\r\n";
    return false;
  }
  const std::size_t textStart = open + std::string_view("<body>").size();
  // A closing tag ahead of the opening one would make close - textStart wrap around, so that case
  // gets an empty text, which counts as balanced.
  const std::string_view text =
      textStart < close ? file.substr(textStart, close - textStart) : std::string_view();
  const auto opens = std::count(text.begin(), text.end(), '<');
  const auto closes = std::count(text.begin(), text.end(), '>');
  if (opens != closes) {
    log << prefix << "Uneven Number of delimiters (< or >) in Body Data"
        << "\r\n";
    return false;
  }
  return true;
}

}  // namespace Tarv
