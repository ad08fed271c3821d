// SPDX-License-Identifier: MIT
#include "grammar/CGrammar_Manager.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "app/COutput_Channel.h"
#include "grammar/COutline_Check.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

constexpr std::string_view kValidatePrefix = "*Validate Grammar*->";
constexpr std::string_view kLoadPrefix = "*Load Grammar*->";
constexpr std::string_view kItemOpen = "<item>";
constexpr std::string_view kItemClose = "</item>";
constexpr std::string_view kExpansionListOpen = "<expansionlist>";
constexpr std::uint32_t kNowhere = UINT32_MAX;

// The outline's tags, each opening tag followed by its closing tag.
constexpr std::array<std::string_view, 12> kOutlineTags = {
    "<grammar>", "</grammar>", "<head>",      "</head>",      "<tarv_version>",  "</tarv_version>",
    "<body>",    "</body>",    "<tokenlist>", "</tokenlist>", "<expansionlist>", "</expansionlist>",
};

// Calls piece(position, length, isLiteral) for each segment of an item's text: a token
// runs from a "<" to the next ">", literal text up to the next "<". Returns where the text
// fails to split (a "<" without its ">", or a ">" after the last "<"), else npos.
template <typename Piece>
std::size_t SplitItem(std::string_view text, Piece&& piece) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lt = text.find('<', pos);
    std::size_t end = 0;
    if (lt == std::string_view::npos) {
      const std::size_t stray = text.find('>', pos);
      if (stray != std::string_view::npos) {
        return stray;
      }
      end = text.size();
    } else if (lt > pos) {
      end = lt;  // literal text up to the token; it may hold ">" bytes
    } else {
      const std::size_t gt = text.find('>', pos);
      if (gt == std::string_view::npos) {
        return pos;
      }
      end = gt + 1;
    }
    piece(pos, end - pos, text[pos] != '<');
    pos = end;
  }
  return std::string_view::npos;
}

// Patterns by hash, for lookups at nearly every byte or "<": one flat table probed from
// the hash's slot, where a node-based map costs a cache miss or two a lookup (50,000
// names such as <a<7>>: 78 -> 66 ms a whole run).
class CPattern_Table {
 public:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  explicit CPattern_Table(std::size_t count) {
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    entries.assign(slots, {0, kEmpty});
    mask = slots - 1;
  }
  void Add(std::uint64_t hash, std::uint32_t pattern) {
    std::size_t slot = Slot(hash);
    while (entries[slot].pattern != kEmpty) slot = (slot + 1) & mask;
    entries[slot] = {Check(hash), pattern};
  }
  // Calls match(pattern) for every pattern added with this hash, and maybe for a few
  // others: the caller compares the bytes.
  template <typename Match>
  void ForEach(std::uint64_t hash, Match&& match) const {
    const std::uint32_t check = Check(hash);
    for (std::size_t slot = Slot(hash); entries[slot].pattern != kEmpty; slot = (slot + 1) & mask) {
      if (entries[slot].check == check) match(entries[slot].pattern);
    }
  }

 private:
  // The hash's low half, tested before the bytes are compared: an entry takes 8 bytes, so
  // that the table costs no more memory than the map it replaced (50,000 names: a peak of
  // 15.7 MiB, 21.6 with whole hashes and the patterns held twice).
  struct CEntry {
    std::uint32_t check;
    std::uint32_t pattern;
  };
  static std::uint32_t Check(std::uint64_t hash) { return static_cast<std::uint32_t>(hash); }
  std::size_t Slot(std::uint64_t hash) const {
    return static_cast<std::size_t>((hash ^ (hash >> 29)) * 0x9e3779b97f4a7c15ULL >> 7) & mask;
  }
  std::vector<CEntry> entries;
  std::size_t mask = 0;
};

// Where a search of sorted places starts when it cannot start from the place found last,
// as for sections in an order other than the token list's: per 1 KiB of the file, the
// index of its first place. A binary search of all the places waits for memory at most
// of its steps; one of a bucket's few places mostly does not. A whole run loading
// sections in random order, 50,000 tokens, alternating rounds: about 5 % less CPU time
// and 7-9 % less wall time (callgrind: 318.1 -> 314.3 M instructions); other orders
// unchanged. Made at the first such search.
class CPlace_Buckets {
 public:
  // The index of the first place at or after `from`, which lies after `after`. Out of
  // line: the search from the place found last, which nearly every call is, stays short.
  [[gnu::noinline]] std::size_t FirstFrom(const std::vector<std::uint32_t>& places,
                                          std::int64_t from, std::size_t after) {
    if (from > places.back()) {
      return places.size();
    }
    if (starts.empty()) {
      Make(places);
    }
    // The place wanted lies in from's bucket, or is the first of the next one.
    const std::size_t bucket = static_cast<std::size_t>(from) >> kShift;
    const auto begin = places.begin();
    return static_cast<std::size_t>(
        std::lower_bound(
            begin + static_cast<std::ptrdiff_t>(std::max<std::size_t>(starts[bucket], after)),
            begin + static_cast<std::ptrdiff_t>(starts[bucket + 1]), from) -
        begin);
  }

 private:
  static constexpr unsigned kShift = 10;

  void Make(const std::vector<std::uint32_t>& places) {
    const std::size_t last = places.empty() ? 0 : places.back() >> kShift;
    starts.resize(last + 2);
    std::size_t index = 0;
    for (std::size_t bucket = 0; bucket <= last; ++bucket) {
      while (index < places.size() && (places[index] >> kShift) < bucket) ++index;
      starts[bucket] = static_cast<std::uint32_t>(index);
    }
    starts[last + 1] = static_cast<std::uint32_t>(places.size());
  }

  std::vector<std::uint32_t> starts;
};

// One load of a grammar file into `grammar`, in the order that the format gives: version,
// token list, expansion list. Every "<item>" and "</item>" is found in one scan first; the
// lists then walk those places.
class CLoad {
 public:
  // `places`, when given, are the item tags' places and the names outside the items that
  // validation found in its pass over these bytes, and `outline` its findings, which say
  // where each outline tag first stands; `kept`, when given, receives where each part was
  // found.
  CLoad(std::string_view fileBytes, CGrammar& target, CTagFile_Manager::CMark_Places* places,
        const std::vector<CTagFile_Manager::CFinding>* outline, CGrammar_Record* kept)
      : file(fileBytes), grammar(target), record(kept), outlineFound(outline) {
    if (places != nullptr) {
      itemOpens = std::move(places->firstPlaces);
      itemCloses = std::move(places->secondPlaces);
      bracketCount = places->openCount;
      runs = std::move(places->runs);
      runsTaken = places->runsTaken;
    } else {
      FindItemPlaces();
    }
  }

  // Throws CTagFile_Manager::VersionFailure unless the version element's text is "1".
  void Version();
  void TokenList();
  void ExpansionList();

 private:
  void FindItemPlaces();
  // Where `tag`, an outline tag, first stands, or npos.
  std::size_t TagAt(std::string_view tag) const;
  // As CTagFile_Manager::FindOpenTag and FindCloseTag from the start of the file.
  std::int64_t AfterTag(std::string_view tag) const;
  std::int64_t BeforeTag(std::string_view tag) const;
  // The items of the expansion list, found when first asked for: only the scans for
  // names that validation's pass did not take, and the record, need them (50,000 tokens:
  // a peak of 20.2 MiB instead of 22.5).
  void FindItemSpans();
  void FindSections();
  void FindRunSections();
  void NoteRunSection(std::uint32_t at, std::string_view run, std::uint32_t hash, bool slashed,
                      std::uint32_t unslashedHash);
  void FindOtherSections();
  // A name that FindOtherSections looks for: a tree's name or its closing name, read from
  // the tree's name, not copied (50,000 names such as <a<7>>: 4 MB less at the peak).
  struct CName_Pattern {
    std::uint32_t tree;
    std::uint32_t size : 31;  // kept, so that most comparisons never read the name
    std::uint32_t isClosing : 1;
  };
  static std::size_t SizeOf(const CName_Pattern& pattern) { return pattern.size; }
  char ByteOf(const CName_Pattern& pattern, std::size_t i) const;
  std::uint64_t HashOf(const CName_Pattern& pattern) const;
  bool StandsAt(const CName_Pattern& pattern, std::size_t at) const;
  // Names up to this long that begin with "<" are looked for at the "<" bytes alone: the
  // work per "<" outside the items stays within that many bytes.
  static constexpr std::size_t kMaxPrefixName = 32;
  static constexpr std::uint64_t kHashBase = 0x100000001b3ULL;
  static std::uint64_t HashOf(std::string_view text);
  std::uint32_t& PlaceOf(const CName_Pattern& pattern);
  template <typename Visit>
  void ForEachBracketOutsideItems(Visit&& visit) const;
  void FindAtBrackets(const std::vector<CName_Pattern>& patterns);
  void FindRolling(std::vector<CName_Pattern>& patterns);
  void LoadSection(std::int64_t sectionStart, std::int64_t sectionEnd);
  void ParseItem(std::uint32_t offset, std::uint32_t length);
  void RecordLists(std::int64_t expansionListEnd);
  // Records why the expansion list stops at `tree` and throws GrammarExpansionError.
  [[noreturn]] void StopAt(CGrammar_Record::EStop why, std::uint32_t tree);

  // Start of the first place at or after `from` (kNowhere when none). Loops ask for the
  // place after the one they found last, so the search starts from that one when it can;
  // else it searches the places of `from`'s bucket alone.
  static std::uint32_t FirstFrom(const std::vector<std::uint32_t>& places, CPlace_Buckets& buckets,
                                 std::int64_t from, std::size_t& hint);
  // As CTagFile_Manager::FindOpenTag and FindCloseTag for "<item>" and "</item>".
  std::int64_t FindItemOpen(std::int64_t from);
  // Lets go of the item places before `offset`, which no later search reaches, and of the
  // expansion list's items, which only the search for sections reads.
  void DropSearchPlaces(std::uint32_t offset);
  std::int64_t FindItemClose(std::int64_t from);

  std::string_view file;
  CGrammar& grammar;
  CGrammar_Record* record;
  const std::vector<CTagFile_Manager::CFinding>* outlineFound;
  std::vector<std::uint32_t> itemOpens;
  std::vector<std::uint32_t> itemCloses;
  std::size_t openHint = 0;
  std::size_t closeHint = 0;
  CPlace_Buckets openBuckets;
  CPlace_Buckets closeBuckets;
  std::size_t bracketCount = 0;  // of "<" in the file
  // The bracket runs outside the expansion list's items, in file order, when validation's
  // pass took them (runsTaken).
  std::vector<CTagFile_Manager::CRun> runs;
  bool runsTaken = false;
  std::uint32_t listStart = 0;  // just past "<expansionlist>"
  // The items of the expansion list, taken in turn from its start: [begin, end) each.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  bool itemsFound = false;
  // Per tree that is the last of its name: where its section's opening and closing names
  // first stand outside an item, and the first tree of that name loaded.
  std::vector<std::uint32_t> opening;
  std::vector<std::uint32_t> closing;
  std::vector<std::uint32_t> loadedAs;
  // Per tree, the last tree of its name. This and loadedAs are left empty when no two trees
  // share a name, as in nearly every grammar (50,000 tokens: 391 KiB less at the peak).
  std::vector<std::uint32_t> lastOfName;
  std::uint32_t LastOfName(std::uint32_t tree) const {
    return lastOfName.empty() ? tree : lastOfName[tree];
  }
  std::uint32_t LoadedAs(std::uint32_t last) const {
    return loadedAs.empty() ? kNowhere : loadedAs[last];
  }
  bool slashNames = false;  // some name begins "</", as closing names do
};

void CLoad::FindItemPlaces() {
  // An item takes at least 13 bytes; a file of nothing but one of the tags gives more
  // places, and the vectors grow then.
  itemOpens.reserve(file.size() / 13 + 1);
  itemCloses.reserve(file.size() / 13 + 1);
  const char* const begin = file.data();
  const char* const end = begin + file.size();
  for (const char* at = begin; at < end;) {
    at = static_cast<const char*>(std::memchr(at, '<', static_cast<std::size_t>(end - at)));
    if (at == nullptr) {
      break;
    }
    ++bracketCount;
    const std::string_view rest(at, static_cast<std::size_t>(end - at));
    if (rest.starts_with(kItemOpen)) {
      itemOpens.push_back(static_cast<std::uint32_t>(at - begin));
    } else if (rest.starts_with(kItemClose)) {
      itemCloses.push_back(static_cast<std::uint32_t>(at - begin));
    }
    ++at;
  }
}

std::size_t CLoad::TagAt(std::string_view tag) const {
  if (outlineFound == nullptr) {
    return CTagFile_Manager::Find(file, tag, 0);
  }
  using EFinding = CTagFile_Manager::EFinding;
  for (const CTagFile_Manager::CFinding& finding : *outlineFound) {
    if (finding.tag == tag && finding.kind != EFinding::kOutOfOrder) {
      return finding.kind == EFinding::kTagMissing ? std::string_view::npos : finding.first;
    }
  }
  return CTagFile_Manager::Find(file, tag, 0);
}

std::int64_t CLoad::AfterTag(std::string_view tag) const {
  const std::size_t at = TagAt(tag);
  if (at == std::string_view::npos) {
    throw CTagFile_Manager::TagNotFound();
  }
  return static_cast<std::int64_t>(at + tag.size());
}

std::int64_t CLoad::BeforeTag(std::string_view tag) const {
  return AfterTag(tag) - static_cast<std::int64_t>(tag.size()) - 1;
}

void CLoad::Version() {
  std::int64_t textStart = 0;
  std::int64_t textEnd = 0;
  try {
    textStart = AfterTag("<tarv_version>");
    textEnd = BeforeTag("</tarv_version>");
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw CTagFile_Manager::VersionFailure();
  }
  const std::string_view text =
      textEnd < textStart ? std::string_view()
                          : file.substr(static_cast<std::size_t>(textStart),
                                        static_cast<std::size_t>(textEnd - textStart + 1));
  if (text != "1") {
    throw CTagFile_Manager::VersionFailure();
  }
}

std::uint32_t CLoad::FirstFrom(const std::vector<std::uint32_t>& places, CPlace_Buckets& buckets,
                               std::int64_t from, std::size_t& hint) {
  if (from < 0) {
    from = 0;
  }
  if (hint > places.size() || (hint > 0 && places[hint - 1] >= from)) {
    hint = 0;
  }
  if (hint < places.size() && places[hint] < from) {
    ++hint;  // mostly the place wanted is the one after the last one found
  }
  if (hint < places.size() && places[hint] < from) {
    hint = buckets.FirstFrom(places, from, hint);
  }
  return hint < places.size() ? places[hint] : kNowhere;
}

std::int64_t CLoad::FindItemOpen(std::int64_t from) {
  const std::uint32_t at = FirstFrom(itemOpens, openBuckets, from, openHint);
  if (at == kNowhere) {
    throw CTagFile_Manager::TagNotFound();
  }
  return static_cast<std::int64_t>(at) + static_cast<std::int64_t>(kItemOpen.size());
}

// Sections begin after "<expansionlist>", so the token list's places are not searched
// again: let go before the sections load, where the load holds the most (50,000 tokens:
// 391 KiB less at the peak; 50,000 names such as <a<7>>, whose sections are found from the
// items: 1.2 MB less).
void CLoad::DropSearchPlaces(std::uint32_t offset) {
  // A copy, not shrink_to_fit, which would hide running out of memory.
  const auto drop = [offset](std::vector<std::uint32_t>& places) {
    places = std::vector<std::uint32_t>(std::lower_bound(places.begin(), places.end(), offset),
                                        places.end());
  };
  drop(itemOpens);
  drop(itemCloses);
  openHint = 0;
  closeHint = 0;
  openBuckets = CPlace_Buckets();
  closeBuckets = CPlace_Buckets();
  items = std::vector<std::pair<std::uint32_t, std::uint32_t>>();
}

std::int64_t CLoad::FindItemClose(std::int64_t from) {
  const std::uint32_t at = FirstFrom(itemCloses, closeBuckets, from, closeHint);
  if (at == kNowhere) {
    throw CTagFile_Manager::TagNotFound();
  }
  return static_cast<std::int64_t>(at) - 1;
}

void CLoad::TokenList() {
  std::int64_t listBegin = 0;
  std::int64_t listEnd = 0;
  try {
    listBegin = AfterTag("<tokenlist>");
    listEnd = BeforeTag("</tokenlist>");
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw CGrammar_Manager::GrammarTokenListError();
  }
  if (record != nullptr) {
    record->tokenListBegin = static_cast<std::uint32_t>(listBegin);
    record->tokenListEnd = static_cast<std::uint32_t>(listEnd + 1);
  }
  // Sized once: a tree per item of the list at most, an expansion per item after it, and
  // per item at most two segments per "<" and one more.
  const auto firstAfter = [&](std::int64_t offset) {
    return static_cast<std::size_t>(std::lower_bound(itemOpens.begin(), itemOpens.end(), offset) -
                                    itemOpens.begin());
  };
  const std::size_t listed = listEnd > listBegin ? firstAfter(listEnd) - firstAfter(listBegin) : 0;
  const std::size_t later = itemOpens.size() - firstAfter(listBegin);
  grammar.Reserve(listed + 1, later, 2 * bracketCount + later);
  std::int64_t position = listBegin;
  std::int64_t search = listBegin;
  while (position < listEnd) {
    std::int64_t itemStart = 0;
    try {
      itemStart = FindItemOpen(search);
      search = FindItemClose(itemStart);
    } catch (const CTagFile_Manager::TagNotFound&) {
      throw CGrammar_Manager::GrammarTokenListError();
    }
    // The search for the next item is not bounded by the list: the first item that ends
    // after "</tokenlist>" begins is the one that ends the list.
    const std::int64_t afterItem = search + 1 + static_cast<std::int64_t>(kItemClose.size());
    if (afterItem > listEnd + 1) {
      const std::int64_t open = itemStart - static_cast<std::int64_t>(kItemOpen.size());
      if (record != nullptr && open < listEnd + 1) {
        record->droppedItems.push_back(static_cast<std::uint32_t>(open));
      }
      return;
    }
    const std::int64_t length = std::max<std::int64_t>(search - itemStart + 1, 0);
    grammar.AddTokenTreeAt(static_cast<std::uint32_t>(itemStart),
                           static_cast<std::uint32_t>(length));
    if (record != nullptr) {
      const auto begin = static_cast<std::uint32_t>(itemStart);
      record->listItems.push_back({static_cast<std::uint32_t>(begin - kItemOpen.size()), begin,
                                   static_cast<std::uint32_t>(begin + length)});
    }
    position = itemStart + length;
  }
}

void CLoad::ExpansionList() {
  std::int64_t listEnd = 0;
  try {
    listStart = static_cast<std::uint32_t>(AfterTag("<expansionlist>"));
    listEnd = BeforeTag("</expansionlist>");
  } catch (const CTagFile_Manager::TagNotFound&) {
    StopAt(CGrammar_Record::EStop::kExpansionList, CGrammar_Record::kNone);
  }
  FindSections();
  if (record != nullptr) {
    RecordLists(listEnd);
  }
  DropSearchPlaces(listStart);
  const std::uint32_t treeCount = grammar.GetTokenTreeCount();
  for (std::uint32_t tree = 0; tree < treeCount; ++tree) {
    const std::string_view name = grammar.NameOf(tree);
    // An empty name has no first byte after which "/" could make its closing name.
    if (name.empty()) {
      StopAt(CGrammar_Record::EStop::kEmptyName, tree);
    }
    const std::uint32_t last = LastOfName(tree);
    if (LoadedAs(last) != kNowhere) {
      grammar.ShareExpansions(tree, LoadedAs(last));
      continue;
    }
    if (opening[last] == kNowhere) {
      StopAt(CGrammar_Record::EStop::kNoSection, tree);
    }
    if (closing[last] == kNowhere) {
      StopAt(CGrammar_Record::EStop::kNoClosing, tree);
    }
    const auto sectionStart =
        static_cast<std::int64_t>(opening[last]) + static_cast<std::int64_t>(name.size());
    const auto sectionEnd = static_cast<std::int64_t>(closing[last]) - 1;
    grammar.BeginExpansions(tree);
    try {
      LoadSection(sectionStart, sectionEnd);
    } catch (const CGrammar_Manager::ParseFailed&) {
      StopAt(CGrammar_Record::EStop::kParse, tree);
    }
    if (!loadedAs.empty()) loadedAs[last] = tree;
  }
}

void CLoad::StopAt(CGrammar_Record::EStop why, std::uint32_t tree) {
  if (record != nullptr) {
    record->stop = why;
    record->stopTree = tree;
  }
  throw CGrammar_Manager::GrammarExpansionError();
}

// The lists' bounds, the items in turn, and where each tree's section opens and closes.
void CLoad::RecordLists(std::int64_t expansionListEnd) {
  record->itemOpens = itemOpens;
  record->itemCloses = itemCloses;
  record->expansionListBegin = listStart;
  record->expansionListEnd = static_cast<std::uint32_t>(expansionListEnd + 1);
  FindItemSpans();
  record->sectionItems.reserve(items.size());
  for (const auto& [begin, end] : items) {
    record->sectionItems.push_back({begin, static_cast<std::uint32_t>(begin + kItemOpen.size()),
                                    static_cast<std::uint32_t>(end - kItemClose.size())});
  }
  const std::uint32_t treeCount = grammar.GetTokenTreeCount();
  record->headings.resize(treeCount);
  record->closings.resize(treeCount);
  for (std::uint32_t tree = 0; tree < treeCount; ++tree) {
    const std::uint32_t last = LastOfName(tree);
    record->headings[tree] = opening[last] == kNowhere ? CGrammar_Record::kNone : opening[last];
    record->closings[tree] = closing[last] == kNowhere ? CGrammar_Record::kNone : closing[last];
  }
}

// The items taken in turn from the expansion list's start: each runs from an "<item>" to
// the first "</item>" after it, and the next one is looked for after that.
void CLoad::FindItemSpans() {
  if (itemsFound) {
    return;
  }
  itemsFound = true;
  std::size_t open = static_cast<std::size_t>(
      std::lower_bound(itemOpens.begin(), itemOpens.end(), listStart) - itemOpens.begin());
  std::size_t close = 0;
  while (open < itemOpens.size()) {
    const std::uint32_t begin = itemOpens[open];
    const auto closeAfter = static_cast<std::uint32_t>(begin + kItemOpen.size());
    while (close < itemCloses.size() && itemCloses[close] < closeAfter) {
      ++close;
    }
    if (close == itemCloses.size()) {
      return;
    }
    const auto end = static_cast<std::uint32_t>(itemCloses[close] + kItemClose.size());
    items.emplace_back(begin, end);
    while (open < itemOpens.size() && itemOpens[open] < end) {
      ++open;
    }
  }
}

// A section is opened by the first occurrence of its name at or after the start of the
// expansion list that does not begin inside an item, and closed likewise by its closing
// name: a token used in an item of an earlier section does not open its own section there.
void CLoad::FindSections() {
  const std::uint32_t treeCount = grammar.GetTokenTreeCount();
  opening.assign(treeCount, kNowhere);
  closing.assign(treeCount, kNowhere);
  // Looked up once here for both kinds of section search and the load.
  if (grammar.NameCount() != treeCount) {
    loadedAs.assign(treeCount, kNowhere);
    lastOfName.resize(treeCount);
    for (std::uint32_t tree = 0; tree < treeCount; ++tree) {
      lastOfName[tree] = grammar.FindTree(grammar.NameOf(tree));
    }
  }
  for (std::uint32_t tree = 0; tree < treeCount; ++tree) {
    const std::string_view name = grammar.NameOf(tree);
    slashNames = slashNames || (name.size() >= 2 && name[1] == '/');
  }
  FindRunSections();
  FindOtherSections();
}

// Names that are bracket runs ("<", no bracket, ">"), as nearly all are: their occurrences
// are exactly the bracket runs of the file, so validation's pass, which met every one of
// them outside the items and hashed it, has them all; without that pass, one scan of the
// bytes between the items finds them.
void CLoad::FindRunSections() {
  if (runsTaken) {
    for (const CTagFile_Manager::CRun& run : runs) {
      NoteRunSection(run.offset, file.substr(run.offset, run.length), run.hash, run.slashed,
                     run.unslashedHash);
    }
    runs = std::vector<CTagFile_Manager::CRun>();  // their memory back before the sections load
    return;
  }
  const auto scanGap = [&](std::size_t from, std::size_t to) {
    // A run cannot reach into the item that follows its gap, since that item begins with "<".
    for (std::size_t lt = file.find('<', from); lt < to; lt = file.find('<', lt + 1)) {
      std::size_t bracket = lt + 1;
      while (bracket < file.size() && file[bracket] != '<' && file[bracket] != '>') {
        ++bracket;
      }
      if (bracket < file.size() && file[bracket] == '>') {
        const std::string_view run = file.substr(lt, bracket - lt + 1);
        const bool slashed = run.size() >= 3 && run[1] == '/';
        NoteRunSection(static_cast<std::uint32_t>(lt), run, CTagFile_Manager::NameHash(run),
                       slashed, slashed ? CTagFile_Manager::UnslashedHash(run) : 0);
      }
    }
  };
  FindItemSpans();
  std::size_t gapBegin = listStart;
  for (const auto& [begin, end] : items) {
    scanGap(gapBegin, begin);
    gapBegin = end;
  }
  scanGap(gapBegin, file.size());
}

// `run` at `at` opens the section of the tree it names, and closes the one it names
// without its "/" (`slashed`: its second byte is one), if neither was found before.
void CLoad::NoteRunSection(std::uint32_t at, std::string_view run, std::uint32_t hash, bool slashed,
                           std::uint32_t unslashedHash) {
  // A closing name opens no section unless some name looks like one.
  const std::uint32_t opens =
      !slashed || slashNames ? grammar.FindTree(run, hash) : CGrammar::kNoTree;
  if (opens != CGrammar::kNoTree && opening[opens] == kNowhere) {
    opening[opens] = at;
  }
  if (slashed) {
    const std::uint32_t closes = grammar.FindUnslashed(run, unslashedHash);
    if (closes != CGrammar::kNoTree && closing[closes] == kNowhere) {
      closing[closes] = at;
    }
  }
}

// Every other name, and its closing name. Those that begin with "<" and are short, as
// such names mostly are, are looked for at each "<" outside the items, one prefix hash
// per "<" serving every length (50,000 names such as <a<7>>: 125 -> 87 ms a whole run);
// the rest by a rolling hash over the expansion list, once for each length that they
// have: a cost that does not depend on what the names look like.
void CLoad::FindOtherSections() {
  std::vector<CName_Pattern> atBrackets;
  std::vector<CName_Pattern> rolling;
  const auto add = [&](std::uint32_t tree, bool isClosing) {
    const auto size = static_cast<std::uint32_t>(grammar.NameOf(tree).size() + (isClosing ? 1 : 0));
    const CName_Pattern pattern{tree, size, isClosing ? 1U : 0U};
    const bool atBracket = ByteOf(pattern, 0) == '<' && SizeOf(pattern) <= kMaxPrefixName;
    (atBracket ? atBrackets : rolling).push_back(pattern);
  };
  const std::uint32_t treeCount = grammar.GetTokenTreeCount();
  const auto wanted = [&](std::uint32_t tree) {
    const std::string_view name = grammar.NameOf(tree);
    return !name.empty() && LastOfName(tree) == tree && !CTagFile_Manager::IsBracketRun(name);
  };
  std::size_t count = 0;
  for (std::uint32_t tree = 0; tree < treeCount; ++tree) count += wanted(tree) ? 1 : 0;
  // Sized once: grown by doubling, the patterns of 50,000 names such as <a<7>> left a
  // peak of 16.8 MiB instead of 15.9 (10,000: 5.6 instead of 5.0).
  atBrackets.reserve(2 * count);
  for (std::uint32_t tree = 0; tree < treeCount; ++tree) {
    if (wanted(tree)) {
      add(tree, false);
      add(tree, true);
    }
  }
  if (count > 0) {
    FindItemSpans();
  }
  FindAtBrackets(atBrackets);
  FindRolling(rolling);
}

// Calls visit(at) for each "<" at or after the expansion list's start that is outside every
// item, in file order, until visit returns false.
template <typename Visit>
void CLoad::ForEachBracketOutsideItems(Visit&& visit) const {
  std::size_t item = 0;
  for (std::size_t at = file.find('<', listStart); at != std::string_view::npos;
       at = file.find('<', at + 1)) {
    while (item < items.size() && items[item].second <= at) ++item;
    if (item < items.size() && items[item].first <= at) {
      at = items[item].second - 1;  // the "<" bytes inside an item open nothing
      continue;
    }
    if (!visit(at)) return;
  }
}

std::uint64_t CLoad::HashOf(std::string_view text) {
  std::uint64_t hash = 0;
  for (const char c : text) hash = hash * kHashBase + static_cast<unsigned char>(c);
  return hash;
}

char CLoad::ByteOf(const CName_Pattern& pattern, std::size_t i) const {
  const std::string_view name = grammar.NameOf(pattern.tree);
  if (!pattern.isClosing || i == 0) return name[i];
  return i == 1 ? '/' : name[i - 1];
}

std::uint64_t CLoad::HashOf(const CName_Pattern& pattern) const {
  const std::string_view name = grammar.NameOf(pattern.tree);
  if (!pattern.isClosing) return HashOf(name);
  std::uint64_t hash = static_cast<unsigned char>(name[0]);
  hash = hash * kHashBase + static_cast<unsigned char>('/');
  for (const char c : name.substr(1)) hash = hash * kHashBase + static_cast<unsigned char>(c);
  return hash;
}

bool CLoad::StandsAt(const CName_Pattern& pattern, std::size_t at) const {
  const std::string_view name = grammar.NameOf(pattern.tree);
  if (at + SizeOf(pattern) > file.size()) return false;
  if (!pattern.isClosing) return file.compare(at, name.size(), name) == 0;
  return file[at] == name[0] && file[at + 1] == '/' &&
         file.compare(at + 2, name.size() - 1, name.substr(1)) == 0;
}

std::uint32_t& CLoad::PlaceOf(const CName_Pattern& pattern) {
  return pattern.isClosing ? closing[pattern.tree] : opening[pattern.tree];
}

void CLoad::FindAtBrackets(const std::vector<CName_Pattern>& patterns) {
  if (patterns.empty()) {
    return;
  }
  CPattern_Table byHash(patterns.size());
  std::uint32_t lengths = 0;  // bit n - 1: some pattern is n bytes long
  std::size_t longest = 0;
  // A window whose last byte ends no pattern is not looked up: most windows (names such
  // as <a<7>>, a whole run: 10,000 of them 19.4 -> 16.0 ms, 50,000 114 -> 106 ms).
  std::array<bool, 256> endings{};
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::size_t size = SizeOf(patterns[i]);
    byHash.Add(HashOf(patterns[i]), static_cast<std::uint32_t>(i));
    lengths |= std::uint32_t{1} << (size - 1);
    longest = std::max(longest, size);
    endings[static_cast<unsigned char>(ByteOf(patterns[i], size - 1))] = true;
  }
  std::size_t missing = patterns.size();
  ForEachBracketOutsideItems([&](std::size_t at) {
    const std::size_t reach = std::min(longest, file.size() - at);
    std::uint64_t hash = 0;
    for (std::size_t length = 1; length <= reach; ++length) {
      const auto last = static_cast<unsigned char>(file[at + length - 1]);
      hash = hash * kHashBase + last;
      if ((lengths >> (length - 1) & 1U) == 0 || !endings[last]) continue;
      byHash.ForEach(hash, [&](std::uint32_t index) {
        const CName_Pattern& pattern = patterns[index];
        std::uint32_t& place = PlaceOf(pattern);
        if (place == kNowhere && SizeOf(pattern) == length && StandsAt(pattern, at)) {
          place = static_cast<std::uint32_t>(at);
          --missing;
        }
      });
    }
    return missing > 0;
  });
}

void CLoad::FindRolling(std::vector<CName_Pattern>& patterns) {
  std::sort(patterns.begin(), patterns.end(),
            [](const CName_Pattern& a, const CName_Pattern& b) { return SizeOf(a) < SizeOf(b); });
  for (std::size_t group = 0; group < patterns.size();) {
    const std::size_t length = SizeOf(patterns[group]);
    std::size_t groupEnd = group;
    while (groupEnd < patterns.size() && SizeOf(patterns[groupEnd]) == length) {
      ++groupEnd;
    }
    CPattern_Table byHash(groupEnd - group);
    for (std::size_t i = group; i < groupEnd; ++i) {
      byHash.Add(HashOf(patterns[i]), static_cast<std::uint32_t>(i));
    }
    std::size_t missing = groupEnd - group;
    if (file.size() >= listStart + length) {
      std::uint64_t power = 1;  // kHashBase to the power length - 1
      for (std::size_t i = 1; i < length; ++i) power *= kHashBase;
      std::uint64_t hash = HashOf(file.substr(listStart, length));
      std::size_t item = 0;
      for (std::size_t at = listStart; missing > 0; ++at) {
        while (item < items.size() && items[item].second <= at) ++item;
        const bool inside = item < items.size() && items[item].first <= at;
        if (!inside) {
          byHash.ForEach(hash, [&](std::uint32_t index) {
            const CName_Pattern& pattern = patterns[index];
            std::uint32_t& place = PlaceOf(pattern);
            if (place == kNowhere && StandsAt(pattern, at)) {
              place = static_cast<std::uint32_t>(at);
              --missing;
            }
          });
        }
        if (at + length >= file.size()) {
          break;
        }
        hash = (hash - static_cast<unsigned char>(file[at]) * power) * kHashBase +
               static_cast<unsigned char>(file[at + length]);
      }
    }
    group = groupEnd;
  }
}

// Reads the items of one section into expansions of `tree`, as long as each item begins
// before the section's end. Throws ParseFailed for an item that does not split.
void CLoad::LoadSection(std::int64_t sectionStart, std::int64_t sectionEnd) {
  std::int64_t position = sectionStart;
  std::int64_t search = sectionStart;
  while (position < sectionEnd) {
    std::int64_t itemStart = 0;
    try {
      itemStart = FindItemOpen(search);
    } catch (const CTagFile_Manager::TagNotFound&) {
      // The search ran to the end of the file, past this section: the way the last
      // section of a file ends.
      return;
    }
    try {
      search = FindItemClose(itemStart);
    } catch (const CTagFile_Manager::TagNotFound&) {
      if (record != nullptr && itemStart <= sectionEnd + 1) {
        record->droppedItems.push_back(
            static_cast<std::uint32_t>(itemStart - static_cast<std::int64_t>(kItemOpen.size())));
      }
      return;
    }
    if (itemStart >= sectionEnd) {
      return;
    }
    const std::int64_t length = std::max<std::int64_t>(search - itemStart + 1, 0);
    position = itemStart + length;
    ParseItem(static_cast<std::uint32_t>(itemStart), static_cast<std::uint32_t>(length));
  }
}

void CLoad::ParseItem(std::uint32_t offset, std::uint32_t length) {
  const std::uint32_t first = grammar.SegmentCount();
  const std::size_t failed =
      SplitItem(file.substr(offset, length), [&](std::size_t at, std::size_t size, bool isLiteral) {
        const auto pieceOffset = static_cast<std::uint32_t>(offset + at);
        std::uint32_t link = CSegment_Entry::kLiteral;
        if (!isLiteral) {
          link = grammar.FindTree(file.substr(pieceOffset, size));
          if (link == CGrammar::kNoTree) {
            link = CSegment_Entry::kMissing;
          }
        }
        grammar.AddSegmentAt(pieceOffset, static_cast<std::uint32_t>(size), link);
      });
  if (failed != std::string_view::npos) {
    grammar.DropSegmentsFrom(first);
    if (record != nullptr) {
      record->stopItem = {static_cast<std::uint32_t>(offset - kItemOpen.size()), offset,
                          offset + length};
      record->stopOffset = static_cast<std::uint32_t>(offset + failed);
    }
    throw CGrammar_Manager::ParseFailed();
  }
  grammar.AddExpansionAt();
  if (record != nullptr) record->expansionPlaces.push_back(offset);
}

}  // namespace

void CGrammar_Manager::ReadGrammar(const std::string& fileName) {
  UseGrammar(CInput_File::Read(fileName));
}

void CGrammar_Manager::UseGrammar(CInput_File file) {
  grammar.reset();  // its texts point into the bytes of the input it was loaded from
  input = std::move(file);
  itemPlaces.reset();
  outlineFound.reset();
}

void CGrammar_Manager::KeepRecord(CGrammar_Record* kept) { record = kept; }

void CGrammar_Manager::Stop(CGrammar_Record::EStop why) {
  if (record != nullptr && record->stop == CGrammar_Record::EStop::kPassed) {
    record->stop = why;
  }
}

bool CGrammar_Manager::IsInputFile(dev_t device, ino_t inode) const {
  return input.IsFile(device, inode);
}

void CGrammar_Manager::ValidateGrammar(COutput_Channel& log) {
  if (!input.IsOpen()) {
    log << kValidatePrefix << "Failed to Open Grammar File"
        << "\r\n";
    Stop(CGrammar_Record::EStop::kNotOpen);
    throw InvalidGrammar();
  }
  itemPlaces = std::make_unique<CTagFile_Manager::CMark_Places>();
  itemPlaces->first = kItemOpen;
  itemPlaces->second = kItemClose;
  itemPlaces->from = kExpansionListOpen;
  outlineFound = std::make_unique<std::vector<CTagFile_Manager::CFinding>>();
  const bool passed = COutline_Check::Run(log, kValidatePrefix, input.Bytes(), kOutlineTags,
                                          *itemPlaces, outlineFound.get());
  if (record != nullptr) {
    record->outline = *outlineFound;
  }
  if (!passed) {
    Stop(CGrammar_Record::EStop::kOutline);
    throw InvalidGrammar();
  }
}

void CGrammar_Manager::LoadGrammar(COutput_Channel& log) {
  grammar.reset();
  outOfMemory = false;
  if (!input.IsOpen()) {
    log << kLoadPrefix << "Failed to Open Grammar File"
        << "\r\n";
    Stop(CGrammar_Record::EStop::kNotOpen);
    throw NoGrammarLoaded();
  }
  try {
    grammar = std::make_unique<CGrammar>(input.Bytes());
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    log << kLoadPrefix << "Failed to Create New Grammar"
        << "\r\n";
    throw NoGrammarLoaded();
  }
  grammar->fileName = input.Name();
  try {
    Compile();
  } catch (const GrammarTokenListError&) {
    log << kLoadPrefix << "Token List Error"
        << "\r\n";
    Stop(CGrammar_Record::EStop::kTokenList);
    throw NoGrammarLoaded();
  } catch (const CTagFile_Manager::VersionFailure&) {
    log << kLoadPrefix << "Incorrect Grammar Version"
        << "\r\n";
    Stop(CGrammar_Record::EStop::kVersion);
    throw NoGrammarLoaded();
  } catch (const GrammarExpansionError&) {
    log << kLoadPrefix << "Expansion List Error"
        << "\r\n";
    throw NoGrammarLoaded();
  }
}

void CGrammar_Manager::Compile() {
  const std::string_view file = input.Bytes();
  {
    // The load's places and sections go before the grammar packs its texts, one of the
    // two moments it holds the most (50,000 tokens: a peak of 20.2 MiB instead of 22.3).
    CLoad load(file, *grammar, itemPlaces.get(), outlineFound.get(), record);
    itemPlaces.reset();  // moved into the load: a second load finds them itself
    load.Version();
    load.TokenList();
    load.ExpansionList();
  }
  if (record != nullptr) {
    // Before packing moves the texts out of the file's bytes.
    record->segmentPlaces.resize(grammar->SegmentCount());
    for (std::uint32_t i = 0; i < grammar->SegmentCount(); ++i) {
      record->segmentPlaces[i] = grammar->Segment(i).offset;
    }
  }
  grammar->FindStrides();
  grammar->PackTexts();
}

CGrammar& CGrammar_Manager::GetGrammar() {
  if (!grammar) {
    throw NoGrammarLoaded();
  }
  return *grammar;
}

void CGrammar_Manager::ParseExpansion(CGrammar& target, std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::vector<bool> literal;
  const std::size_t failed = SplitItem(text, [&](std::size_t at, std::size_t size, bool isLiteral) {
    pieces.emplace_back(at, size);
    literal.push_back(isLiteral);
  });
  if (failed != std::string_view::npos) {
    throw ParseFailed();
  }
  target.AddExpansion();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    target.AddSegment(literal[i], text.substr(pieces[i].first, pieces[i].second));
  }
}

}  // namespace Tarv
