// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

// Where validation and loading found each part of a grammar file, and where and why they
// stopped: kept only when a caller hands the manager one (the checks behind the library's
// findings do; tarv does not), so that every finding points at what the loader itself
// read. Offsets are bytes from the start of the file.
struct CGrammar_Record {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // "<item>" at `open`, its text [begin, end), "</item>" at `end`.
  struct CItem {
    std::uint32_t open = kNone;
    std::uint32_t begin = kNone;
    std::uint32_t end = kNone;
  };
  enum class EStop : std::uint8_t {
    kPassed,
    kNotOpen,        // the file could not be read
    kOutline,        // validation failed: see `outline`
    kVersion,        // the version element is missing or not "1"
    kTokenList,      // no list, or no "<item>"/"</item>" where the list loop needs one
    kExpansionList,  // "<expansionlist>" or "</expansionlist>" missing
    kEmptyName,      // the token-list item of `stopTree` is empty
    kNoSection,      // `stopTree`'s opening name is not found
    kNoClosing,      // ... its closing name is not found
    kParse,          // `stopItem` does not split: the byte at `stopOffset`
  };

  // Validation's findings, each tag with where it first (and, repeated, again) stands.
  std::vector<CTagFile_Manager::CFinding> outline;

  std::uint32_t tokenListBegin = kNone;      // just past "<tokenlist>"
  std::uint32_t tokenListEnd = kNone;        // where "</tokenlist>" begins
  std::uint32_t expansionListBegin = kNone;  // just past "<expansionlist>"
  std::uint32_t expansionListEnd = kNone;    // where "</expansionlist>" begins

  std::vector<CItem> listItems;         // per tree: its token-list item
  std::vector<std::uint32_t> headings;  // per tree: where its section's opening name stands
  std::vector<std::uint32_t> closings;  // ... and its closing name
  std::vector<CItem> sectionItems;      // the items of the expansion list, taken in turn
  // Per segment of the grammar: where its text stands in the file (the grammar's own
  // offsets point into the bytes it packs once loaded).
  std::vector<std::uint32_t> segmentPlaces;
  // Per expansion of the grammar: where its item's text begins in the file.
  std::vector<std::uint32_t> expansionPlaces;
  // Where every "<item>" and every "</item>" of the file begins, in file order.
  std::vector<std::uint32_t> itemOpens;
  std::vector<std::uint32_t> itemCloses;
  // Each "<item>" whose "</item>" the loader does not find within its list or section: the
  // loader stops reading that list there, and the item's text is dropped unread.
  std::vector<std::uint32_t> droppedItems;

  // The item of the expansion list whose text begins at `begin` (an expansion's offset;
  // every expansion's item is one of them).
  CItem SectionItemAt(std::uint32_t begin) const {
    const auto found =
        std::lower_bound(sectionItems.begin(), sectionItems.end(), begin,
                         [](const CItem& item, std::uint32_t at) { return item.begin < at; });
    return found == sectionItems.end() ? CItem{} : *found;
  }
  // The item of expansion `expansion` of the grammar.
  CItem ExpansionItem(std::uint32_t expansion) const {
    return expansion < expansionPlaces.size() ? SectionItemAt(expansionPlaces[expansion]) : CItem{};
  }

  EStop stop = EStop::kPassed;
  std::uint32_t stopTree = kNone;
  CItem stopItem;
  std::uint32_t stopOffset = kNone;
};

}  // namespace Tarv
