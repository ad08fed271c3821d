/*
 * Looks up places of one tag in the ascending list of starts that the constructor collects.
 * FindOpen and FindClose both go through Start, which turns a miss into an exception. Lookups
 * write the shared hint even though they are const, so one object must not be queried from two
 * threads at once.
 */
#include "tagfile/CTag_Places.h"

#include <algorithm>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

CTag_Places::CTag_Places(std::string_view file, std::string_view tag)
    : length(static_cast<std::int64_t>(tag.size())), starts(CTagFile_Manager::FindAll(file, tag)) {}

std::size_t CTag_Places::FirstFrom(std::int64_t from) const {
  const auto offset = static_cast<std::size_t>(std::max<std::int64_t>(from, 0));
  // With starts 5, 20 and 40, index 1 answers offsets 6 to 20.
  const auto isFirstFrom = [&](std::size_t i) {
    return i < starts.size() && starts[i] >= offset && (i == 0 || starts[i - 1] < offset);
  };
  if (!isFirstFrom(hint)) {
    if (isFirstFrom(hint + 1)) {
      ++hint;
    } else {
      hint = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) -
                                      starts.begin());
    }
  }
  return hint < starts.size() ? starts[hint] : std::string_view::npos;
}

std::int64_t CTag_Places::FindOpen(std::int64_t from) const { return Start(from) + length; }

std::int64_t CTag_Places::FindClose(std::int64_t from) const { return Start(from) - 1; }

std::int64_t CTag_Places::Start(std::int64_t from) const {
  const std::size_t at = FirstFrom(from);
  if (at == std::string_view::npos) {
    throw CTagFile_Manager::TagNotFound();
  }
  return static_cast<std::int64_t>(at);
}

}  // namespace Tarv
