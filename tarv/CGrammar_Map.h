// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// Where each part of a grammar lies in its file: read the way tarv's loader reads it, with
// byte offsets kept, so that a finding can point at the item, section or token involved and
// say why loading stopped.
class CGrammar_Map {
 public:
  static constexpr std::size_t kNone = std::string_view::npos;

  struct CItem {
    std::size_t open = kNone;   // the "<" of "<item>"
    std::size_t begin = kNone;  // first byte of the text
    std::size_t end = kNone;    // just past the text (where "</item>" begins)
  };
  struct CToken {
    std::string name;
    CItem listItem;                 // its item in the token list
    std::size_t heading = kNone;    // where its section's opening name stands
    std::size_t closing = kNone;    // where its section's closing name stands
    std::vector<CItem> expansions;  // the items read as its expansions
  };
  enum class EFailure {
    kNone,
    kVersion,        // the version element is missing or not "1"
    kTokenList,      // no list, or no "<item>"/"</item>" where the list loop needs one
    kExpansionList,  // "<expansionlist>" or "</expansionlist>" missing
    kEmptyName,      // a token-list item with no text
    kNoSection,      // a listed token whose opening name is not found
    kNoClosing,      // ... whose closing name is not found
    kParse,          // an item that does not split into literals and tokens
  };

  static CGrammar_Map Read(std::string_view file);

  std::vector<CToken> tokens;
  std::size_t tokenListBegin = kNone;      // just past "<tokenlist>"
  std::size_t tokenListEnd = kNone;        // where "</tokenlist>" begins
  std::size_t expansionListBegin = kNone;  // just past "<expansionlist>"
  std::size_t expansionListEnd = kNone;    // where "</expansionlist>" begins
  std::vector<CItem> sectionItems;         // every item after "<expansionlist>"
  // Each "<item>" opened in the token list or in a section whose "</item>" the loader does not
  // find there: it stops reading that list at it, and the item's text is dropped unread.
  std::vector<std::size_t> droppedItems;

  EFailure failure = EFailure::kNone;
  std::size_t failingToken = kNone;   // index into tokens
  std::size_t failingOffset = kNone;  // the byte that made an item fail to split
};

}  // namespace Tarv
