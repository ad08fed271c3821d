#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace Tarv {

// Every place of one tag in a file, found in one pass, so that a loop looking for its next
// "<item>" or "</item>" looks it up instead of searching the file again.
class CTag_Places {
 public:
  CTag_Places(std::string_view file, std::string_view tag);

  // Start of the first occurrence at or after `from`, or npos.
  std::size_t FirstFrom(std::int64_t from) const;

  // The same results as CTagFile_Manager::FindOpenTag and FindCloseTag for this tag,
  // including TagNotFound.
  std::int64_t FindOpen(std::int64_t from) const;
  std::int64_t FindClose(std::int64_t from) const;

 private:
  std::int64_t Start(std::int64_t from) const;

  std::int64_t length;
  std::vector<std::size_t> starts;
  // Loops ask for the occurrence after the one they found last; this remembers it, so that
  // most lookups cost no search.
  mutable std::size_t hint = 0;
};

}  // namespace Tarv
