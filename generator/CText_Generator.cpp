// SPDX-License-Identifier: MIT
#include "generator/CText_Generator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

constexpr std::uint32_t kInitialSeed = 1234567;

// What a compound token of the body made of its alias. The latest binding of an alias is
// the one its uses follow.
struct CToken_Binding {
  enum class EKind : std::uint8_t { kNamed, kSystematic };
  EKind kind;
  std::string value;     // named: the text; systematic: the target token
  std::int32_t counter;  // systematic: the expansion number used last
};

// The alias as a view of the compound token's own bytes, which outlive the call.
std::string_view AliasIn(std::string_view token, const std::string& alias) {
  return token.substr(token.find(alias), alias.size());
}

}  // namespace

// The segments of one expansion still to be written, by their index in the grammar.
struct CText_Generator::CRange {
  std::uint32_t first;
  std::uint32_t last;
};

// The segments of expansion `choice` of the tree `entry`.
inline CText_Generator::CRange CText_Generator::SegmentsOf(const CGrammar& grammar,
                                                           const CGrammar::CTree_Entry& entry,
                                                           std::uint32_t choice) {
  if (entry.stride != CGrammar::kUneven) {
    const std::uint32_t first = entry.firstSegment + choice * entry.stride;
    return CRange{first, first + entry.stride};
  }
  const CGrammar::CExpansion_Entry& chosen = grammar.Expansion(entry.firstExpansion + choice);
  return CRange{chosen.firstSegment, chosen.firstSegment + chosen.segmentCount};
}

void CText_Generator::CText_Buffer::Swap(CText_Buffer& other) {
  std::swap(data, other.data);
  std::swap(size, other.size);
  std::swap(capacity, other.capacity);
  std::swap(populated, other.populated);
}

void CText_Generator::CText_Buffer::Append(const char* bytes, std::size_t count) {
  Reserve(count);
  std::memcpy(data + size, bytes, count);
  size += count;
}

void CText_Generator::CText_Buffer::Grow(std::size_t count) {
  const std::size_t wanted = std::max({size + count, capacity * 2, std::size_t{64} << 10});
  char* grown = static_cast<char*>(std::realloc(data, wanted));
  if (grown == nullptr) {
    throw std::bad_alloc();
  }
  if (grown != data) {
    populated = std::min(populated, size);  // a copy maps only what it copied
  }
  data = grown;
  capacity = wanted;
}

void CText_Generator::CText_Buffer::Populate() {
  constexpr std::size_t kStretch = std::size_t{2} << 20;
  const std::size_t from = std::max(populated, size);
  populated = std::min(capacity, from + kStretch);
#ifdef MADV_POPULATE_WRITE
  // Only pages wholly inside the buffer; a system without the call faults them as before.
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data) + from;
  const std::uintptr_t first = (begin + pageSize - 1) / pageSize * pageSize;
  const std::uintptr_t last =
      (reinterpret_cast<std::uintptr_t>(data) + populated) / pageSize * pageSize;
  if (capacity >= kStretch && last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
#endif
}

// Kept from one Generate call to the next: the buffer the text is written in (the last
// text's, once that text is replaced), the bindings and the work list, emptied for each call
// without giving back their memory.
struct CText_Generator::CScratch {
  // A spare buffer or work list larger than this is given back rather than kept, so that
  // one huge text does not hold memory after it.
  static constexpr std::size_t kMaxKeptBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxKeptRanges = kMaxKeptBytes / sizeof(CRange);

  std::unordered_map<std::string, CToken_Binding> bindings;
  std::vector<CRange> workList;
  CText_Buffer out;
};

// The state of one Generate call, in the generator's scratch; what would hold much memory
// is given back when the call ends, whether it succeeds or fails.
struct CText_Generator::CRun {
  CRun(const CGrammar& source, const CLimits& runLimits, CScratch& scratch, CText_Sink* taker)
      : grammar(source),
        bytes(source.Bytes().data()),
        byteCount(source.Bytes().size()),
        limits(runLimits),
        maxText(runLimits.maxTextBytes),
        sink(taker),
        bindings(scratch.bindings),
        workList(scratch.workList),
        out(scratch.out) {
    out.size = 0;
  }
  ~CRun() {
    // Named texts can be long: they go with the call, as the rest of its state.
    if (!bindings.empty()) bindings.clear();
    if (out.capacity > CScratch::kMaxKeptBytes) {
      CText_Buffer released;
      released.Swap(out);
    }
    if (workList.capacity() > CScratch::kMaxKeptRanges) std::vector<CRange>().swap(workList);
  }
  CRun(const CRun&) = delete;
  CRun& operator=(const CRun&) = delete;

  void Append(const char* piece, std::size_t count) {
    if (out.size > maxText || count > maxText - out.size) {
      throw GenerateError();
    }
    out.Append(piece, count);
  }
  void Append(std::string_view piece) { Append(piece.data(), piece.size()); }
  // Hands the text so far to the sink once it is a piece long, unless a named token's text
  // is being made, which must stay in the buffer until it is bound.
  void HandOn() {
    if (sink == nullptr || out.size < kPieceBytes || capturing != 0) return;
    sink->Take({out.data, out.size});
    streamed += out.size;
    maxText -= out.size;
    out.size = 0;
  }
  const CGrammar& grammar;
  const char* bytes;
  std::size_t byteCount;
  const CLimits& limits;
  std::size_t maxText;  // the limit on the bytes still in the buffer
  CText_Sink* sink;
  std::size_t streamed = 0;
  std::uint32_t capturing = 0;  // named tokens whose text is being made
  std::unordered_map<std::string, CToken_Binding>& bindings;
  std::vector<CRange>& workList;
  std::uint64_t tokenExpansions = 0;
  std::size_t pending = 0;  // segments left in all the expansions of the work list
  CText_Buffer& out;
};

CText_Generator::CText_Generator() : random(kInitialSeed), scratch(std::make_unique<CScratch>()) {}

CText_Generator::~CText_Generator() = default;

void CText_Generator::Seed() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  random.SetSeed(static_cast<std::uint32_t>(seconds.count()));
}

void CText_Generator::Generate(const CTemplate& source, const CGrammar& grammar) {
  Generate(source, grammar, nullptr);
}

void CText_Generator::Generate(const CTemplate& source, const CGrammar& grammar,
                               const std::vector<std::uint32_t>& tokenTrees) {
  Generate(source, grammar, &tokenTrees);
}

std::vector<std::uint32_t> CText_Generator::ResolveTokens(const CTemplate& source,
                                                          const CGrammar& grammar) {
  const std::string_view bytes = source.Bytes();
  std::vector<std::uint32_t> trees(source.GetSegmentCount(), CGrammar::kNoTree);
  for (std::uint32_t i = 0; i < trees.size(); ++i) {
    const CSegment_Entry& segment = source.Segment(i);
    if (segment.Kind() == ESegment_Kind::kToken) {
      trees[i] = grammar.FindTree(bytes.substr(segment.offset, segment.length));
    }
  }
  return trees;
}

void CText_Generator::Generate(const CTemplate& source, const CGrammar& grammar,
                               const std::vector<std::uint32_t>* tokenTrees) {
  CRun run(grammar, limits, *scratch, listener == nullptr ? sink : nullptr);
  const std::string_view bytes = source.Bytes();
  const std::uint32_t count = source.GetSegmentCount();
  try {
    for (std::uint32_t i = 0; i < count; ++i) {
      const CSegment_Entry& segment = source.Segment(i);
      const std::string_view segmentText = bytes.substr(segment.offset, segment.length);
      if (listener != nullptr && segment.Kind() != ESegment_Kind::kLiteral) {
        listener->BodyToken(segment.offset, segment.length);
      }
      switch (segment.Kind()) {
        case ESegment_Kind::kLiteral: run.Append(segmentText); break;
        case ESegment_Kind::kToken:
          GenerateSimple(run, segmentText,
                         tokenTrees != nullptr ? (*tokenTrees)[i] : grammar.FindTree(segmentText));
          break;
        case ESegment_Kind::kNamed: GenerateCompound(run, segmentText, false); break;
        case ESegment_Kind::kSystematic: GenerateCompound(run, segmentText, true); break;
        case ESegment_Kind::kInvalid: throw GenerateError();
      }
    }
  } catch (const TokenNotFound&) {
    throw GenerateError();
  }
  text.Swap(run.out);
  streamedBytes = run.streamed;
}

void CText_Generator::DropText() {
  if (text.capacity > scratch->out.capacity) text.Swap(scratch->out);
  text.size = 0;
  streamedBytes = 0;
}

std::string_view CText_Generator::GetText() const {
  if (text.size == 0 && streamedBytes == 0) {
    throw GenerateError();
  }
  return {text.data, text.size};
}

void CText_Generator::GenerateCompound(CRun& run, std::string_view token, bool systematic) {
  const std::string whole(token);
  const std::string alias = CTagFile_Manager::GetCompoundAlias(whole);
  const std::string target = CTagFile_Manager::GetCompoundTarget(whole);
  if (systematic) {
    run.bindings.insert_or_assign(alias,
                                  CToken_Binding{CToken_Binding::EKind::kSystematic, target, 0});
    if (listener != nullptr) {
      listener->Use(CExpansion_Listener::EUse::kSystematic, AliasIn(token, alias), 0);
    }
    ExpandToken(run, target, 0);
    return;
  }
  const std::size_t start = run.out.size;
  if (listener != nullptr) {
    listener->Use(CExpansion_Listener::EUse::kNamed, AliasIn(token, alias), -1);
  }
  ++run.capturing;
  ExpandToken(run, target, -1);
  --run.capturing;
  run.bindings.insert_or_assign(
      alias, CToken_Binding{CToken_Binding::EKind::kNamed,
                            std::string(run.out.data + start, run.out.size - start), 0});
}

void CText_Generator::GenerateSimple(CRun& run, std::string_view token, std::uint32_t tree) {
  if (!run.bindings.empty()) {
    const auto found = run.bindings.find(std::string(token));
    if (found != run.bindings.end()) {
      CToken_Binding& binding = found->second;
      if (binding.kind == CToken_Binding::EKind::kNamed) {
        const std::size_t start = run.out.size;
        // An empty text may meet a buffer not yet allocated, which memcpy must not be given.
        if (!binding.value.empty()) run.Append(binding.value);
        if (listener != nullptr) listener->Repeat(token, start, run.out.size);
      } else {
        ++binding.counter;
        if (listener != nullptr) {
          listener->Use(CExpansion_Listener::EUse::kSystematic, token, binding.counter);
        }
        ExpandToken(run, binding.value, binding.counter);
      }
      return;
    }
  }
  if (listener != nullptr) listener->Use(CExpansion_Listener::EUse::kToken, {}, -1);
  ExpandTree(run, tree, -1);
}

void CText_Generator::ExpandToken(CRun& run, std::string_view token, std::int32_t number) {
  ExpandTree(run, run.grammar.FindTree(token), number);
}

void CText_Generator::ExpandTree(CRun& run, std::uint32_t root, std::int32_t number) {
  if (listener != nullptr) {
    ExpandHeard(run, root, number);
    return;
  }
  const CGrammar& grammar = run.grammar;
  std::vector<CRange>& workList = run.workList;
  workList.clear();
  run.pending = 0;
  PushExpansion(run, root, number);
  // The work list is a stack of expansions whose top is the back: the next segment is the
  // first one left of the top expansion, so draws follow reading order.
  while (!workList.empty()) {
    WriteLiterals(run, workList.back(), number);
    CRange& top = workList.back();
    if (top.first == top.last) {
      workList.pop_back();
      continue;
    }
    const CSegment_Entry& segment = grammar.Segment(top.first++);
    if (top.first == top.last) {
      workList.pop_back();
    }
    --run.pending;
    if (segment.IsLinked()) {
      PushExpansion(run, segment.link, number);
    } else if (segment.link == CSegment_Entry::kMissing) {
      throw TokenNotFound();
    } else {
      // A grammar built by hand: its tokens are looked up by name.
      PushExpansion(run, grammar.FindTree(grammar.Bytes().substr(segment.offset, segment.length)),
                    number);
    }
  }
}

void CText_Generator::ExpandHeard(CRun& run, std::uint32_t root, std::int32_t number) {
  const CGrammar& grammar = run.grammar;
  // Here the stack holds every expansion begun and not yet ended, so its size is the depth.
  std::vector<CRange>& open = run.workList;
  open.clear();
  run.pending = 0;
  BeginHeard(run, nullptr, root, number);
  while (!open.empty()) {
    CRange& top = open.back();
    if (top.first == top.last) {
      open.pop_back();
      listener->End(run.out.size);
      continue;
    }
    const CSegment_Entry& segment = grammar.Segment(top.first++);
    --run.pending;
    if (segment.link == CSegment_Entry::kLiteral) {
      run.Append(run.bytes + segment.offset, segment.length);
    } else if (segment.IsLinked()) {
      BeginHeard(run, &segment, segment.link, number);
    } else if (segment.link == CSegment_Entry::kMissing) {
      throw TokenNotFound();
    } else {
      BeginHeard(run, &segment,
                 grammar.FindTree(grammar.Bytes().substr(segment.offset, segment.length)), number);
    }
  }
}

void CText_Generator::BeginHeard(CRun& run, const CSegment_Entry* token, std::uint32_t tree,
                                 std::int32_t number) {
  if (tree == CGrammar::kNoTree) {
    throw TokenNotFound();
  }
  const CGrammar& grammar = run.grammar;
  const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
  const auto depth = static_cast<std::uint32_t>(run.workList.size());
  if (token != nullptr && grammar.IsWordList(tree)) {
    // As WriteLiterals writes a word, which takes no room in the work list.
    const std::uint32_t choice = Draw(run, grammar.WordCount(*token), number);
    listener->Begin(tree, entry.firstExpansion + choice, depth, run.out.size);
    const CGrammar::CWord word = grammar.Word(*token, choice);
    if (word.length != 0) run.Append(run.bytes + word.offset, word.length);
    listener->End(run.out.size);
    return;
  }
  const std::uint32_t choice = Draw(run, entry.expansionCount, number);
  const CRange chosen = SegmentsOf(grammar, entry, choice);
  const std::uint32_t size = chosen.last - chosen.first;
  if (run.pending > limits.maxPendingSegments || size > limits.maxPendingSegments - run.pending) {
    throw GenerateError();
  }
  listener->Begin(tree, entry.firstExpansion + choice, depth, run.out.size);
  if (size == 0) {
    listener->End(run.out.size);
    return;
  }
  run.pending += size;
  run.workList.push_back(chosen);
}

std::uint32_t CText_Generator::Draw(CRun& run, std::uint32_t expansionCount, std::int32_t number) {
  if (++run.tokenExpansions > limits.maxTokenExpansions || expansionCount == 0) {
    throw GenerateError();
  }
  return ChooseExpansion(expansionCount, number);
}

void CText_Generator::PushExpansion(CRun& run, std::uint32_t tree, std::int32_t number) {
  if (tree == CGrammar::kNoTree) {
    throw TokenNotFound();
  }
  const CGrammar& grammar = run.grammar;
  const CGrammar::CTree_Entry& entry = grammar.Tree(tree);
  const std::uint32_t choice = Draw(run, entry.expansionCount, number);
  const CRange chosen = SegmentsOf(grammar, entry, choice);
  const std::uint32_t first = chosen.first;
  const std::uint32_t size = chosen.last - chosen.first;
  if (run.pending > limits.maxPendingSegments || size > limits.maxPendingSegments - run.pending) {
    throw GenerateError();
  }
  if (size != 0) {
    run.pending += size;
    run.workList.push_back(CRange{first, first + size});
  }
}

inline std::uint32_t CText_Generator::DrawWord(CRun& run, CWindow& window,
                                               const CSegment_Entry& token, std::int32_t number) {
  if (++window.tokenExpansions > limits.maxTokenExpansions) {
    Fail(run, window);
  }
  const CGrammar& grammar = run.grammar;
  const std::uint32_t count = grammar.WordCount(token);
  std::uint32_t choice = 0;
  if (number >= 0) {
    choice = NumberedExpansion(count, static_cast<std::uint32_t>(number));
  } else if (count >= 2) {
    choice = window.random.Next() % count;
  }
  // The work list's limit needs no check: the word's one segment takes the place of the
  // token's own, which was within the limit.
  return choice;
}

// The bytes of a window of segments are asked for at once and then drawn and copied in
// turn, so the waits for them overlap (a whole run writing 100 MB from 10,000 tokens:
// 388 -> 365 ms; with the text's pages asked for ahead too, see CText_Buffer::Populate,
// 431 -> 375 ms; 10 MB in the process: 27.2 -> 24.9 ms). The counts live in
// locals meanwhile: the bytes copied could otherwise overwrite them, for all the compiler
// knows, so it would reload them after each copy.
void CText_Generator::WriteLiterals(CRun& run, CRange& range, std::int32_t number) {
  constexpr std::uint32_t kWindow = 32;
  // Pieces are mostly a few bytes: copying a fixed 16 when both sides have room spares a
  // call per piece (a whole run writing 100 MB: 429 -> 336 ms).
  constexpr std::size_t kBlock = 16;
  const CGrammar& grammar = run.grammar;
  CText_Buffer& out = run.out;
  for (;;) {
    run.HandOn();
    const std::size_t maxText = run.maxText;
    const std::uint32_t end = std::min(range.last, range.first + kWindow);
    for (std::uint32_t i = range.first; i < end; ++i) {
      __builtin_prefetch(run.bytes + grammar.Segment(i).offset);
    }
    out.Reserve(kWindow * kBlock);
    CWindow window{run.tokenExpansions, random};
    char* to = out.data;
    std::size_t size = out.size;
    std::uint32_t next = range.first;
    for (; next < end; ++next) {
      const CSegment_Entry& segment = grammar.Segment(next);
      CGrammar::CWord piece{segment.offset, segment.length};
      if (segment.link != CSegment_Entry::kLiteral) {
        if (!segment.IsLinked() || !grammar.IsWordList(segment.link)) break;
        piece = grammar.Word(segment, DrawWord(run, window, segment, number));
      }
      if (size > maxText || piece.length > maxText - size) {
        Fail(run, window);
      }
      if (piece.length <= kBlock && piece.offset + kBlock <= run.byteCount) {
        std::memcpy(to + size, run.bytes + piece.offset, kBlock);
        size += piece.length;
      } else {
        out.size = size;
        out.Append(run.bytes + piece.offset, piece.length);
        out.Reserve(kWindow * kBlock);
        to = out.data;
        size = out.size;
      }
    }
    out.size = size;
    Keep(run, window);
    run.pending -= next - range.first;
    range.first = next;
    if (next != end || next == range.last) return;
  }
}

void CText_Generator::Keep(CRun& run, CWindow window) {
  run.tokenExpansions = window.tokenExpansions;
  random = window.random;
}

void CText_Generator::Fail(CRun& run, CWindow window) {
  Keep(run, window);
  throw GenerateError();
}

std::uint32_t CText_Generator::ChooseExpansion(std::uint32_t count, std::int32_t number) {
  if (number >= 0) {
    return NumberedExpansion(count, static_cast<std::uint32_t>(number));
  }
  // A single expansion needs no draw, so the sequence does not advance.
  return count >= 2 ? random.Next() % count : 0;
}

}  // namespace Tarv
