#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace Tarv {

// How often each of a fixed set of tags occurs in a file (0, 1, or 2 for two or more) and
// where it first occurs, taken in one pass over the file instead of one search per tag.
// The counts and places are those of CTagFile_Manager::CountTag and Find.
class CTag_Census {
 public:
  // `tags` must outlive the census.
  CTag_Census(std::string_view file, std::span<const std::string_view> tags);

  int Count(std::string_view tag) const;
  // Start of the first occurrence, or npos.
  std::size_t First(std::string_view tag) const;

 private:
  struct CEntry {
    std::string_view tag;
    int count = 0;
    std::size_t first = std::string_view::npos;
  };

  void Record(std::size_t entry, std::size_t at);
  void CountBracketRuns(std::string_view file);
  const CEntry& Entry(std::string_view tag) const;

  std::vector<CEntry> entries;
};

}  // namespace Tarv
