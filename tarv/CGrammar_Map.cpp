// SPDX-License-Identifier: MIT
#include "tarv/CGrammar_Map.h"

#include <algorithm>
#include <unordered_map>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

constexpr std::string_view kItemOpen = "<item>";
constexpr std::string_view kItemClose = "</item>";
using CItem = CGrammar_Map::CItem;
constexpr std::size_t kNone = CGrammar_Map::kNone;

// The headings of the expansion list, found as the loader finds them: a bracket-run name
// by its first occurrence outside every item, any other name by its first occurrence that
// does not lie inside an item.
class CHeadings {
 public:
  // Indexes the gaps before, between and after the items. The items must be in file order without
  // overlap, and both they and the bytes are only referred to, so they must outlive this object.
  CHeadings(std::string_view bytes, std::size_t listStart, const std::vector<CItem>& spans)
      : file(bytes), start(listStart), items(spans) {
    std::size_t gap = start;
    for (const CItem& item : items) {
      Index(gap, item.open);
      gap = item.end + kItemClose.size();
    }
    Index(gap, file.size());
  }

  // Bracket runs come straight from the index. Any other name is searched for in the file, and
  // each hit inside an item moves the search to that item's end.
  std::size_t Find(std::string_view name) const {
    if (CTagFile_Manager::IsBracketRun(name)) {
      const auto found = runs.find(name);
      return found == runs.end() ? kNone : found->second;
    }
    std::size_t from = start;
    while (true) {
      const std::size_t at = CTagFile_Manager::Find(file, name, from);
      if (at == kNone) return at;
      const std::size_t itemEnd = EndOfItemHolding(at);
      if (itemEnd == 0) return at;
      from = itemEnd;
    }
  }

 private:
  void Index(std::size_t from, std::size_t to) {
    // The condition also ends the loop on npos, which is the largest value and so never below
    // `to`. A run cannot reach past `to`, because an item's own "<" or the end of the file stands
    // there.
    for (std::size_t lt = file.find('<', from); lt < to; lt = file.find('<', lt + 1)) {
      const std::size_t bracket = file.find_first_of("<>", lt + 1);
      if (bracket != kNone && file[bracket] == '>') {
        // emplace leaves an existing entry alone, so the first occurrence of a name is the one
        // that stays.
        runs.emplace(file.substr(lt, bracket - lt + 1), lt);
      }
    }
  }

  std::size_t EndOfItemHolding(std::size_t at) const {
    // Finds the last item that opens at or before `at`. For an item opening at 10 with its closing
    // tag at 20, offset 15 gives 27 and offset 27 gives 0. Zero can mean "in no item" because a
    // real end is at least the length of the closing tag.
    const auto after =
        std::upper_bound(items.begin(), items.end(), at,
                         [](std::size_t offset, const CItem& item) { return offset < item.open; });
    if (after == items.begin()) return 0;
    const CItem& item = *(after - 1);
    const std::size_t end = item.end + kItemClose.size();
    return at < end ? end : 0;
  }

  std::string_view file;
  std::size_t start;
  const std::vector<CItem>& items;
  std::unordered_map<std::string_view, std::size_t> runs;
};

// The offset within `text` of the byte that makes it fail to split, or kNone.
std::size_t SplitFailure(std::string_view text) {
  // Walks over plain text and closed brackets in turn. "a <b" fails at 2, the "<" that is never
  // closed, and "a b>" fails at 3, the ">" that nothing opened.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    if (lt == kNone) {
      return text.find('>', pos);
    }
    if (lt > pos) {
      pos = lt;
      continue;
    }
    const std::size_t gt = text.find('>', pos);
    if (gt == kNone) return pos;
    pos = gt + 1;
  }
  return kNone;
}

bool ReadTokenList(std::string_view file, CGrammar_Map& map) {
  const std::size_t open = CTagFile_Manager::Find(file, "<tokenlist>", 0);
  const std::size_t close = CTagFile_Manager::Find(file, "</tokenlist>", 0);
  if (open == kNone || close == kNone) return false;
  // 11 is the length of "<tokenlist>".
  map.tokenListBegin = open + 11;
  map.tokenListEnd = close;
  // Offsets as the loader keeps them: listEnd is the byte before "</tokenlist>".
  const auto listEnd = static_cast<std::int64_t>(close) - 1;
  auto position = static_cast<std::int64_t>(map.tokenListBegin);
  std::int64_t search = position;
  // An empty list has position equal to close, one above listEnd, so the loop is skipped and no
  // tokens are read.
  while (position < listEnd) {
    const std::size_t itemOpen =
        CTagFile_Manager::Find(file, kItemOpen, static_cast<std::size_t>(search));
    // After a token, position rests on its closing tag, at least 7 bytes before close and so still
    // below listEnd. The loop therefore looks for one more item, and fails if the rest of the file
    // has none.
    if (itemOpen == kNone) return false;
    const std::size_t begin = itemOpen + kItemOpen.size();
    const std::size_t itemClose = CTagFile_Manager::Find(file, kItemClose, begin);
    if (itemClose == kNone) return false;
    search = static_cast<std::int64_t>(itemClose) - 1;
    // The usual end of the list: the item found lies in a later part of the file. One that opens
    // inside the list but closes beyond it is noted as dropped.
    if (static_cast<std::int64_t>(itemClose + kItemClose.size()) > listEnd + 1) {
      if (itemOpen < close) map.droppedItems.push_back(itemOpen);
      return true;
    }
    CGrammar_Map::CToken token;
    token.listItem = {itemOpen, begin, std::max(begin, itemClose)};
    token.name = std::string(file.substr(begin, token.listItem.end - begin));
    position = static_cast<std::int64_t>(begin + token.name.size());
    map.tokens.push_back(std::move(token));
  }
  return true;
}

// Runs to the end of the file, not just to the end of the expansion list. The pairs come out
// ascending and apart, as the binary search in CHeadings needs.
void FindSectionItems(std::string_view file, CGrammar_Map& map) {
  std::size_t from = map.expansionListBegin;
  while (true) {
    const std::size_t open = CTagFile_Manager::Find(file, kItemOpen, from);
    if (open == kNone) return;
    const std::size_t close = CTagFile_Manager::Find(file, kItemClose, open + kItemOpen.size());
    if (close == kNone) return;
    map.sectionItems.push_back({open, open + kItemOpen.size(), close});
    from = close + kItemClose.size();
  }
}

// Reads the items of one section; false, with the failing byte noted, for one that does
// not split.
bool ReadSection(std::string_view file, CGrammar_Map& map, CGrammar_Map::CToken& token,
                 std::int64_t sectionStart, std::int64_t sectionEnd) {
  std::int64_t position = sectionStart;
  std::int64_t search = sectionStart;
  while (position < sectionEnd) {
    const std::size_t itemOpen =
        CTagFile_Manager::Find(file, kItemOpen, static_cast<std::size_t>(search));
    // A section without items, or with no more of them, is not a failure.
    if (itemOpen == kNone) return true;
    const std::size_t begin = itemOpen + kItemOpen.size();
    const std::size_t itemClose = CTagFile_Manager::Find(file, kItemClose, begin);
    if (itemClose == kNone) {
      if (static_cast<std::int64_t>(begin) <= sectionEnd + 1) map.droppedItems.push_back(itemOpen);
      return true;
    }
    search = static_cast<std::int64_t>(itemClose) - 1;
    // The item begins at or beyond the section's last byte, so it belongs to a later section.
    if (static_cast<std::int64_t>(begin) >= sectionEnd) return true;
    const CItem item{itemOpen, begin, std::max(begin, itemClose)};
    position = static_cast<std::int64_t>(item.end);
    const std::size_t failed = SplitFailure(file.substr(begin, item.end - begin));
    if (failed != kNone) {
      // SplitFailure counts from the start of the item: a failure at 2 in an item beginning at 40
      // is byte 42 of the file.
      map.failingOffset = begin + failed;
      // The item that fails is kept as well, as the last expansion of its token.
      token.expansions.push_back(item);
      return false;
    }
    token.expansions.push_back(item);
  }
  return true;
}

}  // namespace

// Reads in stages and stops at the first failure, returning the map with the reason and whatever
// was read up to then.
CGrammar_Map CGrammar_Map::Read(std::string_view file) {
  CGrammar_Map map;
  try {
    CTagFile_Manager::CheckVersion(file, "1");
  } catch (const CTagFile_Manager::VersionFailure&) {
    map.failure = EFailure::kVersion;
    return map;
  }
  if (!ReadTokenList(file, map)) {
    map.failure = EFailure::kTokenList;
    return map;
  }
  const std::size_t open = CTagFile_Manager::Find(file, "<expansionlist>", 0);
  const std::size_t close = CTagFile_Manager::Find(file, "</expansionlist>", 0);
  if (open == kNone || close == kNone) {
    map.failure = EFailure::kExpansionList;
    return map;
  }
  map.expansionListBegin = open + 15;
  map.expansionListEnd = close;
  FindSectionItems(file, map);
  // Has to follow FindSectionItems, because it indexes around those items and keeps a reference to
  // them; the loop below leaves them unchanged.
  const CHeadings headings(file, map.expansionListBegin, map.sectionItems);
  for (std::size_t i = 0; i < map.tokens.size(); ++i) {
    CToken& token = map.tokens[i];
    // Set before the checks, so that each early return leaves the index of the token at fault; it
    // is cleared once all have passed.
    map.failingToken = i;
    if (token.name.empty()) {
      map.failure = EFailure::kEmptyName;
      return map;
    }
    std::string closingName = token.name;
    // "<noun>" becomes "</noun>". Inserting at 1 would throw for an empty name, which is why that
    // case returns first.
    closingName.insert(1, 1, '/');
    token.heading = headings.Find(token.name);
    token.closing = headings.Find(closingName);
    if (token.heading == kNone) {
      map.failure = EFailure::kNoSection;
      return map;
    }
    if (token.closing == kNone) {
      map.failure = EFailure::kNoClosing;
      return map;
    }
    // With "<noun>" at 200 and "</noun>" at 260, the section runs from 206 to 259, the byte before
    // the closing tag.
    if (!ReadSection(file, map, token, static_cast<std::int64_t>(token.heading + token.name.size()),
                     static_cast<std::int64_t>(token.closing) - 1)) {
      map.failure = EFailure::kParse;
      return map;
    }
  }
  map.failingToken = kNone;
  return map;
}

}  // namespace Tarv
