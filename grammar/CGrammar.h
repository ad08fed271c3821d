// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "grammar/CSegment.h"
#include "grammar/CToken_Tree.h"

namespace Tarv {

// A compiled grammar: one tree per token-list entry, in token-list order, each an index
// range of expansions, each an index range of segments, whose texts lie in one byte
// buffer: the grammar file's own bytes while it loads, then bytes it packs for itself
// (PackTexts), or bytes it keeps for one built by hand. Offsets and indexes are 32-bit. The
// loader writes it once; all else reads it through the views CToken_Tree, CExpansion_Node
// and CSegment.
class CGrammar {
 public:
  class InvalidIndex {};
  class TokenNotFound {};

  static constexpr std::uint32_t kNoTree = UINT32_MAX;

  static constexpr std::uint32_t kUneven = UINT32_MAX;

  struct CTree_Entry {
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
    std::uint32_t firstExpansion;
    std::uint32_t expansionCount;
    // When every expansion has `stride` segments and they follow each other from
    // `firstSegment`, expansion e is segments firstSegment + e * stride onwards: generation
    // then finds it without reading the expansion's entry, one wait for memory less per
    // token (100 MB: 392 -> 364 ms; 10 MB in the process: 26.8 -> 24.7 ms). kUneven
    // otherwise.
    std::uint32_t firstSegment = 0;
    std::uint32_t stride = kUneven;
  };
  // An expansion's segments. The grammar keeps only where each expansion's segments begin,
  // the next one's beginning ending them: 4 bytes an expansion instead of 12 with its item's
  // place, which the loader's record keeps (50,000 tokens: 1.1 MiB less at the peak).
  struct CExpansion_Entry {
    std::uint32_t firstSegment;
    std::uint32_t segmentCount;
  };

  // A grammar built with the Add operations below, keeping the bytes they are given.
  CGrammar();
  // A grammar whose texts are offsets into `fileBytes`, which must outlive it.
  explicit CGrammar(std::string_view fileBytes);
  CGrammar(const CGrammar& other);
  CGrammar(CGrammar&& other);
  CGrammar& operator=(const CGrammar& other);
  CGrammar& operator=(CGrammar&& other);
  ~CGrammar() = default;

  std::uint32_t GetTokenTreeCount() const { return static_cast<std::uint32_t>(trees.size()); }
  // Throws InvalidIndex unless 0 <= index < GetTokenTreeCount().
  CToken_Tree GetTokenTree(std::int32_t index) const;
  // The last tree whose name equals `name` byte for byte, so a later duplicate hides an
  // earlier one. Throws TokenNotFound.
  CToken_Tree FindTokenTree(std::string_view name) const;
  // The same, as an index; kNoTree when there is none.
  std::uint32_t FindTree(std::string_view name) const;
  // The same, for a name whose CTagFile_Manager::NameHash is `hash`, already taken.
  std::uint32_t FindTree(std::string_view name, std::uint32_t hash) const;
  // The tree named as `slashed` reads without its second byte (a "/"): the one a closing
  // name closes. `hash` is the NameHash of that name.
  std::uint32_t FindUnslashed(std::string_view slashed, std::uint32_t hash) const;
  // Whether no later tree has the name of `tree`: the one its name finds.
  bool IsLastOfName(std::uint32_t tree) const {
    return namedTrees == trees.size() || FindTree(NameOf(tree)) == tree;
  }
  // How many different names the trees have.
  std::uint32_t NameCount() const { return namedTrees; }

  // Building by hand. Trees are added in token-list order; expansions go to the tree last
  // added, segments to the expansion last added.
  std::uint32_t AddTokenTree(std::string_view name);
  void AddExpansion();
  void AddSegment(bool isLiteral, std::string_view text);
  // Loading, on the bytes of the file the grammar views: the segments of an expansion
  // first, then the expansion that takes them.
  std::uint32_t AddTokenTreeAt(std::uint32_t offset, std::uint32_t length);
  void BeginExpansions(std::uint32_t tree);
  // `link` is a tree index, CSegment_Entry::kLiteral or kMissing.
  void AddSegmentAt(std::uint32_t offset, std::uint32_t length, std::uint32_t link);
  // The expansion of the segments added since the last one.
  void AddExpansionAt();
  std::uint32_t SegmentCount() const { return static_cast<std::uint32_t>(segments.size()); }
  std::uint32_t ExpansionCount() const {
    return static_cast<std::uint32_t>(expansionStarts.size() - 1);
  }
  // Drops the segments added since the last expansion, from `first`.
  void DropSegmentsFrom(std::uint32_t first) { segments.resize(first); }
  // Gives `tree` the expansions of `from`: listings of one name share them.
  void ShareExpansions(std::uint32_t tree, std::uint32_t from);
  // Finds each tree's stride once everything is loaded.
  void FindStrides();
  // Once everything is loaded: copies the texts into bytes of the grammar's own, so that
  // the file's bytes are no longer needed and what generation reads lies close together.
  // A linked token's text is its tree's name. Each word list is packed as a header, its
  // name and its words; then come the other names, then the other segments' texts in
  // segment order.
  void PackTexts();

  // A word list is a tree whose expansions are each one literal, not shared with another
  // tree, and at most kMaxWordBytes in all. Its words follow its name in the bytes, and a
  // header comes just before the name: where each word begins and where the last ends,
  // as 16-bit counts from the first word, then the number of words. A token linked to it
  // reaches its words from its own text without the tree: one wait for memory a word
  // instead of three (a whole run writing 100 MB from 10,000 tokens: 600 -> 470 ms).
  static constexpr std::uint32_t kMaxWordBytes = UINT16_MAX;
  bool IsWordList(std::uint32_t tree) const {
    return (tree >> 6) < wordLists.size() && ((wordLists[tree >> 6] >> (tree & 63)) & 1U) != 0;
  }
  struct CWord {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // For a token segment linked to a word list: how many words it has.
  std::uint32_t WordCount(const CSegment_Entry& token) const { return Read16(token.offset - 2); }
  CWord Word(const CSegment_Entry& token, std::uint32_t choice) const {
    const std::uint32_t starts = token.offset - 2 - 2 * (WordCount(token) + 1);
    const std::uint32_t start = Read16(starts + 2 * choice);
    return CWord{token.offset + token.length + start, Read16(starts + 2 * choice + 2) - start};
  }
  void Reserve(std::size_t treeCount, std::size_t expansionCount, std::size_t segmentCount);

  // The compiled arrays, for the generator.
  std::string_view Bytes() const { return bytes; }
  const CTree_Entry& Tree(std::uint32_t index) const { return trees[index]; }
  CExpansion_Entry Expansion(std::uint32_t index) const {
    return CExpansion_Entry{expansionStarts[index],
                            expansionStarts[index + 1] - expansionStarts[index]};
  }
  const CSegment_Entry& Segment(std::uint32_t index) const { return segments[index]; }
  std::string_view NameOf(std::uint32_t tree) const {
    return bytes.substr(trees[tree].nameOffset, trees[tree].nameLength);
  }

  std::string fileName;

 private:
  std::uint32_t Keep(std::string_view text);
  // The headers are written and read by the same process, so in its own byte order.
  std::uint32_t Read16(std::uint32_t offset) const {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
  }
  // Whether `tree` can be packed as a word list; claims its segments when it can.
  bool ClaimWordList(const CTree_Entry& tree, std::vector<bool>& claimed) const;
  // Marks the word lists; returns, for each segment, whether it is a word of one.
  std::vector<bool> MarkWordLists();
  std::size_t PackedSize() const;
  void IndexNames();
  void IndexName(std::uint32_t tree);
  static std::uint32_t HashOf(std::string_view name);
  template <typename Equal>
  std::uint32_t FindTreeWhere(std::uint32_t hash, Equal&& equal) const;

  std::string ownBytes;    // the bytes of a grammar built by hand
  std::string_view bytes;  // ownBytes, or the file's bytes
  std::vector<CTree_Entry> trees;
  // Per expansion, where its segments begin, and one more: where the last one's end.
  std::vector<std::uint32_t> expansionStarts{0};
  std::vector<CSegment_Entry> segments;
  std::uint32_t currentTree = kNoTree;
  std::vector<std::uint64_t> wordLists;  // a bit a tree
  // Each name to the last tree of that name: an open-addressed table, as every token of
  // every expansion is looked up once while loading. Against std::unordered_map it takes a
  // whole run on a 50,000-token grammar from 118 to 93 ms (a busy machine).
  struct CName_Slot {
    std::uint32_t tree = kNoTree;
    std::uint32_t hash = 0;
  };
  std::vector<CName_Slot> nameSlots;
  std::uint32_t namedTrees = 0;
};

}  // namespace Tarv
