/*
 * Answers count and first-place queries from entries filled once by the constructor. When every
 * tag is a bracket run, one walk over the "<" bytes serves all of them; otherwise each tag is
 * searched for on its own. Queries then only look up the stored entry.
 */
#include "tagfile/CTag_Census.h"

#include <algorithm>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

CTag_Census::CTag_Census(std::string_view file, std::span<const std::string_view> tags) {
  for (std::string_view tag : tags) {
    entries.push_back({tag});
  }
  if (std::all_of(tags.begin(), tags.end(), CTagFile_Manager::IsBracketRun)) {
    CountBracketRuns(file);
    return;
  }
  for (CEntry& entry : entries) {
    entry.first = CTagFile_Manager::Find(file, entry.tag, 0);
    entry.count = CTagFile_Manager::CountTag(file, entry.tag);
  }
}

void CTag_Census::CountBracketRuns(std::string_view file) {
  std::size_t longest = 0;
  for (const CEntry& entry : entries) {
    longest = std::max(longest, entry.tag.size());
  }
  for (std::size_t lt = file.find('<'); lt != std::string_view::npos; lt = file.find('<', lt + 1)) {
    // A run longer than the longest tag matches none, so the scan stops there.
    const std::size_t limit = std::min(file.size(), lt + longest);
    std::size_t end = lt + 1;
    while (end < limit && file[end] != '<' && file[end] != '>') {
      ++end;
    }
    // The ">" must lie below limit: with a longest tag of 7 and "<" at 10, limit is 17 and a ">"
    // at 16 still closes a run of 7. Stopping at another "<" loses nothing, because the outer
    // search visits that one next.
    if (end == limit || file[end] != '>') {
      continue;
    }
    const std::string_view run = file.substr(lt, end - lt + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].tag == run) {
        Record(i, lt);
      }
    }
  }
}

void CTag_Census::Record(std::size_t entry, std::size_t at) {
  CEntry& found = entries[entry];
  // Runs are reported in ascending offsets, so the first one recorded is the leftmost.
  if (found.count == 0) {
    found.first = at;
  }
  found.count = std::min(found.count + 1, 2);
}

const CTag_Census::CEntry& CTag_Census::Entry(std::string_view tag) const {
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const CEntry& entry) { return entry.tag == tag; });
  // A tag that was never given to the constructor throws, unlike a given tag that does not occur,
  // which has count 0.
  if (found == entries.end()) {
    throw CTagFile_Manager::TagNotFound();
  }
  return *found;
}

int CTag_Census::Count(std::string_view tag) const { return Entry(tag).count; }

std::size_t CTag_Census::First(std::string_view tag) const { return Entry(tag).first; }

}  // namespace Tarv
