// SPDX-License-Identifier: MIT
#include "grammar/CGrammar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

// The bytes a grammar's texts are packed into, sized once and written front to back.
class CPacked_Bytes {
 public:
  // Keep and KeepNumber do not check for room, so `size` must cover all that will be written;
  // PackedSize works it out by the same rules as PackTexts.
  CPacked_Bytes(std::string_view from, std::size_t size) : source(from), bytes(size, '\0') {}

  // Copies `length` bytes of the source from `offset`; returns where they are now.
  std::uint32_t Keep(std::uint32_t offset, std::uint32_t length) {
    const std::uint32_t at = end;
    std::memcpy(bytes.data() + end, source.data() + offset, length);
    end += length;
    return at;
  }
  void KeepNumber(std::uint16_t value) {
    // A number can land on an odd offset, so it is copied as bytes, just as Read16 reads it back.
    std::memcpy(bytes.data() + end, &value, sizeof value);
    end += sizeof value;
  }
  std::string Take() { return std::move(bytes); }

 private:
  std::string_view source;
  std::string bytes;
  std::uint32_t end = 0;
};

}  // namespace

CGrammar::CGrammar() : bytes(ownBytes) {}

CGrammar::CGrammar(std::string_view fileBytes) : bytes(fileBytes) {}

// A grammar that owns its bytes gets a view of its own copy; one that views a file goes on viewing
// the same file bytes. The name table is not copied but built again.
CGrammar::CGrammar(const CGrammar& other)
    : fileName(other.fileName),
      ownBytes(other.ownBytes),
      bytes(other.bytes.data() == other.ownBytes.data() ? std::string_view(ownBytes) : other.bytes),
      trees(other.trees),
      expansionStarts(other.expansionStarts),
      segments(other.segments),
      currentTree(other.currentTree),
      wordLists(other.wordLists) {
  IndexNames();
}

CGrammar::CGrammar(CGrammar&& other) : CGrammar() { *this = std::move(other); }

CGrammar& CGrammar::operator=(const CGrammar& other) {
  if (this != &other) {
    *this = CGrammar(other);
  }
  return *this;
}

CGrammar& CGrammar::operator=(CGrammar&& other) {
  // A short string moves its bytes, so the views into them are made anew.
  const bool owned = other.bytes.data() == other.ownBytes.data();
  fileName = std::move(other.fileName);
  ownBytes = std::move(other.ownBytes);
  bytes = owned ? std::string_view(ownBytes) : other.bytes;
  trees = std::move(other.trees);
  expansionStarts = std::move(other.expansionStarts);
  // One start must remain even with no expansions, since ExpansionCount subtracts 1 from the size.
  other.expansionStarts = {0};
  other.nameSlots.clear();  // its trees are gone with the move
  other.namedTrees = 0;
  segments = std::move(other.segments);
  currentTree = other.currentTree;
  wordLists = std::move(other.wordLists);
  IndexNames();
  return *this;
}

CToken_Tree CGrammar::GetTokenTree(std::int32_t index) const {
  if (index < 0 || static_cast<std::uint32_t>(index) >= GetTokenTreeCount()) {
    throw InvalidIndex();
  }
  return CToken_Tree(*this, static_cast<std::uint32_t>(index));
}

CToken_Tree CGrammar::FindTokenTree(std::string_view name) const {
  const std::uint32_t tree = FindTree(name);
  if (tree == kNoTree) {
    throw TokenNotFound();
  }
  return CToken_Tree(*this, tree);
}

std::uint32_t CGrammar::HashOf(std::string_view name) {
  // The loader's pass hashes the names it meets the same way, so each is hashed once.
  return CTagFile_Manager::NameHash(name);
}

// Probes slot after slot from the hash, wrapping by the mask, which needs a power-of-two table:
// with 16 slots, hash 47 starts at slot 15 and goes on to slot 0. An empty slot ends the search,
// so the table must never fill up; IndexName sees to that.
template <typename Equal>
std::uint32_t CGrammar::FindTreeWhere(std::uint32_t hash, Equal&& equal) const {
  if (nameSlots.empty()) {
    return kNoTree;
  }
  const auto mask = static_cast<std::uint32_t>(nameSlots.size() - 1);
  for (std::uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const CName_Slot& entry = nameSlots[slot];
    if (entry.tree == kNoTree) {
      return kNoTree;
    }
    if (entry.hash == hash && equal(NameOf(entry.tree))) {
      return entry.tree;
    }
  }
}

std::uint32_t CGrammar::FindTree(std::string_view name) const {
  return FindTree(name, HashOf(name));
}

std::uint32_t CGrammar::FindTree(std::string_view name, std::uint32_t hash) const {
  return FindTreeWhere(hash, [name](std::string_view other) { return other == name; });
}

// Compares around the extra byte without building the shorter name: "[/a]" matches a tree named
// "[a]". The second byte itself is not checked, so the caller must know it is a slash. A match has
// at least two bytes in `slashed`, which keeps substr(2) in range.
std::uint32_t CGrammar::FindUnslashed(std::string_view slashed, std::uint32_t hash) const {
  return FindTreeWhere(hash, [slashed](std::string_view other) {
    return other.size() + 1 == slashed.size() && !other.empty() && other[0] == slashed[0] &&
           other.substr(1) == slashed.substr(2);
  });
}

// With 16 slots the 13th name makes 5 * 13 = 65 exceed 64, so the table grows to 32 first. An
// empty table grows to 16 the same way.
void CGrammar::IndexName(std::uint32_t tree) {
  // At most four fifths full, so that a search soon meets an empty slot.
  if (5 * (static_cast<std::size_t>(namedTrees) + 1) > 4 * nameSlots.size()) {
    std::vector<CName_Slot> old = std::move(nameSlots);
    nameSlots.assign(std::max<std::size_t>(16, old.size() * 2), CName_Slot{});
    namedTrees = 0;
    // The old slots hold one tree for each name, so the order of putting them back does not
    // matter, and the doubled table has room for them without growing again.
    for (const CName_Slot& entry : old) {
      if (entry.tree != kNoTree) {
        IndexName(entry.tree);
      }
    }
  }
  const std::string_view name = NameOf(tree);
  const std::uint32_t hash = HashOf(name);
  const auto mask = static_cast<std::uint32_t>(nameSlots.size() - 1);
  for (std::uint32_t slot = hash & mask;; slot = (slot + 1) & mask) {
    CName_Slot& entry = nameSlots[slot];
    if (entry.tree == kNoTree) {
      entry = CName_Slot{tree, hash};
      ++namedTrees;
      return;
    }
    if (entry.hash == hash && NameOf(entry.tree) == name) {
      // namedTrees stays as it is here, so it equals the tree count only while no name repeats;
      // IsLastOfName relies on that.
      entry.tree = tree;  // a later tree of the same name hides the earlier one
      return;
    }
  }
}

// Appending can move the buffer, so the view is renewed each time. It then covers ownBytes alone,
// so offsets into a file's bytes must not be mixed with texts kept here.
std::uint32_t CGrammar::Keep(std::string_view text) {
  const auto offset = static_cast<std::uint32_t>(ownBytes.size());
  const char* before = ownBytes.data();
  ownBytes.append(text);
  bytes = ownBytes;
  if (ownBytes.data() != before) {
    IndexNames();  // the names moved with the bytes
  }
  return offset;
}

// Goes in tree order, so that the last tree of a repeated name wins again.
void CGrammar::IndexNames() {
  nameSlots.clear();
  namedTrees = 0;
  for (std::uint32_t tree = 0; tree < trees.size(); ++tree) {
    IndexName(tree);
  }
}

std::uint32_t CGrammar::AddTokenTree(std::string_view name) {
  const std::uint32_t offset = Keep(name);
  const std::uint32_t tree = AddTokenTreeAt(offset, static_cast<std::uint32_t>(name.size()));
  BeginExpansions(tree);
  return tree;
}

// The new expansion starts out empty, its beginning and end equal; AddSegment then moves the end.
// From starts {0}, this gives {0, 0}, and two segments make it {0, 2}. A tree must have been added
// before.
void CGrammar::AddExpansion() {
  expansionStarts.push_back(static_cast<std::uint32_t>(segments.size()));
  ++trees[currentTree].expansionCount;
}

void CGrammar::AddSegment(bool isLiteral, std::string_view text) {
  const std::uint32_t offset = Keep(text);
  segments.push_back(
      CSegment_Entry{offset, static_cast<std::uint32_t>(text.size()),
                     isLiteral ? CSegment_Entry::kLiteral : CSegment_Entry::kUnlinked});
  expansionStarts.back() = static_cast<std::uint32_t>(segments.size());
}

// Registers the name only. The tree does not become the current one until BeginExpansions, so
// trees can be added before their expansions are.
std::uint32_t CGrammar::AddTokenTreeAt(std::uint32_t offset, std::uint32_t length) {
  const auto tree = static_cast<std::uint32_t>(trees.size());
  trees.push_back(CTree_Entry{offset, length, ExpansionCount(), 0, 0, kUneven});
  IndexName(tree);
  return tree;
}

// A tree's expansions are one unbroken range, so all of them must be added before another tree
// begins.
void CGrammar::BeginExpansions(std::uint32_t tree) {
  currentTree = tree;
  trees[tree].firstExpansion = ExpansionCount();
  trees[tree].expansionCount = 0;
}

void CGrammar::AddSegmentAt(std::uint32_t offset, std::uint32_t length, std::uint32_t link) {
  segments.push_back(CSegment_Entry{offset, length, link});
}

// Closes the range that AddSegmentAt has been filling: with starts {0, 2} and 5 segments, the new
// expansion takes segments 2 to 4. With no new segments it is empty.
void CGrammar::AddExpansionAt() {
  expansionStarts.push_back(SegmentCount());
  ++trees[currentTree].expansionCount;
}

// ShareExpansions copies no stride, so this must come after it. Expansions starting at 4 and 6 and
// ending at 8 give firstSegment 4 and stride 2.
void CGrammar::FindStrides() {
  for (CTree_Entry& tree : trees) {
    tree.stride = kUneven;
    if (tree.expansionCount == 0) {
      continue;
    }
    const CExpansion_Entry first = Expansion(tree.firstExpansion);
    bool even = true;
    for (std::uint32_t e = 1; e < tree.expansionCount && even; ++e) {
      const CExpansion_Entry expansion = Expansion(tree.firstExpansion + e);
      even = expansion.segmentCount == first.segmentCount &&
             expansion.firstSegment == first.firstSegment + e * first.segmentCount;
    }
    if (even) {
      tree.firstSegment = first.firstSegment;
      tree.stride = first.segmentCount;
    }
  }
}

bool CGrammar::ClaimWordList(const CTree_Entry& tree, std::vector<bool>& claimed) const {
  // The number of expansions is checked apart from the bytes: empty words add no bytes, yet the
  // count must still fit the header's 16 bits.
  if (tree.stride != 1 || tree.expansionCount == 0 || tree.expansionCount > kMaxWordBytes) {
    return false;
  }
  std::size_t wordBytes = 0;
  for (std::uint32_t e = 0; e < tree.expansionCount; ++e) {
    const CSegment_Entry& word = segments[tree.firstSegment + e];
    // When trees share expansions, the first one claims the words and a later one stays an
    // ordinary tree.
    if (word.link != CSegment_Entry::kLiteral || claimed[tree.firstSegment + e]) {
      return false;
    }
    wordBytes += word.length;
  }
  if (wordBytes > kMaxWordBytes) {
    return false;
  }
  // Claims only after every check has passed, so a refused tree leaves no segment marked.
  for (std::uint32_t e = 0; e < tree.expansionCount; ++e) claimed[tree.firstSegment + e] = true;
  return true;
}

std::vector<bool> CGrammar::MarkWordLists() {
  // One bit a tree in 64-bit groups: tree 70 is bit 6 of group 1.
  wordLists.assign(trees.size() / 64 + 1, 0);
  std::vector<bool> claimed(segments.size(), false);
  for (std::uint32_t t = 0; t < trees.size(); ++t) {
    if (ClaimWordList(trees[t], claimed)) wordLists[t >> 6] |= std::uint64_t{1} << (t & 63);
  }
  return claimed;
}

// Needs the strides from FindStrides, as ClaimWordList reads them. The old bytes stay in place as
// the source until all texts are copied.
void CGrammar::PackTexts() {
  const std::vector<bool> inWordList = MarkWordLists();
  CPacked_Bytes packed(bytes, PackedSize());
  for (std::uint32_t t = 0; t < trees.size(); ++t) {
    CTree_Entry& tree = trees[t];
    if (!IsWordList(t)) {
      tree.nameOffset = packed.Keep(tree.nameOffset, tree.nameLength);
      continue;
    }
    // For the words "red" and "blue" the header is 0, 3, 7 and then 2, or 8 bytes. Word steps back
    // from the name to find that word 1 starts at 3 and is 7 - 3 = 4 bytes long.
    std::uint16_t start = 0;
    packed.KeepNumber(start);
    for (std::uint32_t e = 0; e < tree.expansionCount; ++e) {
      start = static_cast<std::uint16_t>(start + segments[tree.firstSegment + e].length);
      packed.KeepNumber(start);
    }
    packed.KeepNumber(static_cast<std::uint16_t>(tree.expansionCount));
    tree.nameOffset = packed.Keep(tree.nameOffset, tree.nameLength);
    for (std::uint32_t e = 0; e < tree.expansionCount; ++e) {
      CSegment_Entry& word = segments[tree.firstSegment + e];
      word.offset = packed.Keep(word.offset, word.length);
    }
  }
  for (std::uint32_t i = 0; i < segments.size(); ++i) {
    CSegment_Entry& segment = segments[i];
    // Runs after the loop over the trees because a link may point to a later tree, whose new name
    // offset must be known by now.
    if (segment.IsLinked()) {
      segment.offset = trees[segment.link].nameOffset;
    } else if (!inWordList[i]) {
      segment.offset = packed.Keep(segment.offset, segment.length);
    }
  }
  ownBytes = packed.Take();
  // The name table stays valid: it holds tree numbers and hashes, and the names keep their text.
  bytes = ownBytes;
}

std::size_t CGrammar::PackedSize() const {
  std::size_t size = 0;
  for (std::uint32_t t = 0; t < trees.size(); ++t) {
    // A word list's header takes 2 bytes for each word's start, for the end and for the count. The
    // words themselves are counted below with the other unlinked segments.
    size += trees[t].nameLength + (IsWordList(t) ? 2 * (trees[t].expansionCount + 2) : 0);
  }
  for (const CSegment_Entry& segment : segments) {
    if (!segment.IsLinked()) size += segment.length;
  }
  return size;
}

// Copies the range as it stands, so `from` must already have all its expansions.
void CGrammar::ShareExpansions(std::uint32_t tree, std::uint32_t from) {
  trees[tree].firstExpansion = trees[from].firstExpansion;
  trees[tree].expansionCount = trees[from].expansionCount;
}

void CGrammar::Reserve(std::size_t treeCount, std::size_t expansionCount,
                       std::size_t segmentCount) {
  trees.reserve(treeCount);
  expansionStarts.reserve(expansionCount + 1);
  segments.reserve(segmentCount);
  std::size_t slots = 16;
  while (4 * slots < 5 * treeCount) slots *= 2;
  // Replacing the slots would lose names already entered, so this is done only while there are
  // none. For 50 trees the loop stops at 64 slots, as 4 * 64 = 256 reaches 250.
  if (slots > nameSlots.size() && namedTrees == 0) {
    nameSlots.assign(slots, CName_Slot{});
  }
}

}  // namespace Tarv
