// SPDX-License-Identifier: MIT
#include "tagfile/CTagFile_Manager.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

namespace Tarv {

namespace {

constexpr std::string_view kVersionOpen = "<tarv_version>";
constexpr std::string_view kVersionClose = "</tarv_version>";

std::int32_t ToOffset(std::size_t value) { return static_cast<std::int32_t>(value); }

// Tags all begin with "<", the commonest byte of a tag file, so a search that skips ahead on
// the tag's last byte reads far fewer bytes than one that stops at every "<". A standard
// library without that searcher (emscripten's, for the playground) finds the same places
// with the default one.
#if defined(__cpp_lib_boyer_moore_searcher)
using CTag_Searcher = std::boyer_moore_horspool_searcher<std::string_view::const_iterator>;
#else
using CTag_Searcher = std::default_searcher<std::string_view::const_iterator>;
#endif

// The text of the element: the bytes between the end of the first opening tag and the
// start of the first closing tag; empty when the closing tag does not come after it.
std::string_view ElementText(std::string_view file, std::string_view openTag,
                             std::string_view closeTag) {
  std::int32_t textStart = 0;
  std::int32_t textEnd = 0;
  try {
    textStart = CTagFile_Manager::FindOpenTag(file, openTag, 0);
    textEnd = CTagFile_Manager::FindCloseTag(file, closeTag, 0);
  } catch (const CTagFile_Manager::TagNotFound&) {
    throw CTagFile_Manager::DelimetedFailure();
  }
  if (textEnd < textStart) {
    return {};
  }
  return file.substr(static_cast<std::size_t>(textStart),
                     static_cast<std::size_t>(textEnd - textStart + 1));
}

// Position of the first "<" and of the first ">" at index 1 or later.
std::size_t SecondOpen(const std::string& token) { return token.find('<', 1); }
std::size_t FirstClose(const std::string& token) { return token.find('>', 1); }

// How often each tag of the outline occurs and where. When every tag is a bracket run
// ("<", no bracket, ">"), its occurrences are exactly the runs from a "<" to the next
// bracket when that is a ">", so one pass over the brackets counts them all.
struct CTag_Count {
  std::string_view tag;
  int count = 0;
  std::size_t first = std::string_view::npos;
  std::size_t second = std::string_view::npos;
  // How many "<" and ">" stand before the first occurrence, when the one pass counts them.
  std::size_t opensBefore = 0;
  std::size_t closesBefore = 0;

  void Record(std::size_t at) {
    if (count == 0) {
      first = at;
    } else if (count == 1) {
      second = at;
    }
    count = std::min(count + 1, 2);
  }
};

// Whether `text` holds as many "<" as ">", for outlines whose tags the one pass cannot
// count (not all bracket runs). The body is nearly the whole file, so it is read eight
// bytes at a time, each byte's match kept as a 0 or 1 in its own lane of a counter: one
// pass instead of two byte by byte (measured when grammars still took this path, a
// 50,000-token load, callgrind: 383 -> 364 M instructions in the release build).
bool HasEvenBrackets(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kLanes16 = 0x00ff00ff00ff00ffULL;
  // 1 in each byte of `word` that is zero, 0 elsewhere: exact, no carry between bytes.
  const auto zeroBytes = [](std::uint64_t word) {
    return (~(((word & kLow7) + kLow7) | word) & ~kLow7) >> 7;
  };
  // The eight lanes' sum, each lane at most 255.
  const auto laneSum = [](std::uint64_t lanes) {
    const std::uint64_t pairs = (lanes & kLanes16) + ((lanes >> 8) & kLanes16);
    return static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
  };
  std::size_t opens = 0;
  std::size_t closes = 0;
  std::size_t at = 0;
  while (text.size() - at >= 8) {
    // At most 255 words a round, so that no lane overflows.
    std::uint64_t openLanes = 0;
    std::uint64_t closeLanes = 0;
    for (int word = 0; word < 255 && text.size() - at >= 8; ++word, at += 8) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, text.data() + at, sizeof bytes);
      openLanes += zeroBytes(bytes ^ ('<' * kOnes));
      closeLanes += zeroBytes(bytes ^ ('>' * kOnes));
    }
    opens += laneSum(openLanes);
    closes += laneSum(closeLanes);
  }
  for (; at < text.size(); ++at) {
    opens += text[at] == '<' ? 1 : 0;
    closes += text[at] == '>' ? 1 : 0;
  }
  return opens == closes;
}

// One pass over the file's bytes for the outline check and the loader: each bracket is
// met once, in file order, and each run from a "<" to the next bracket, when that is a
// ">", classified once: an outline tag (counted wherever it stands, with the brackets
// before it, which give the body's balance), a mark (its place kept), and, after `from`,
// a name outside the marks' spans (hashed and kept).
//
// The brackets are found eight bytes at a time: the "<" are dense (about 710,000 in
// 6.6 MB), so a memchr call per "<" costs more than the bytes between them, and a byte
// loop more still (a whole run loading 50,000 tokens, callgrind, release build: 322 -> 287
// M instructions against a byte loop).
class CBracket_Pass {
 public:
  CBracket_Pass(std::string_view bytes, std::vector<CTag_Count>& tagCounts,
                CTagFile_Manager::CMark_Places* places)
      : file(bytes), counts(tagCounts), marks(places) {
    for (const CTag_Count& entry : counts) {
      longest = std::max(longest, entry.tag.size());
    }
    if (marks != nullptr) {
      longest = std::max({longest, marks->first.size(), marks->second.size(), marks->from.size()});
      state = marks->from.empty() ? EState::kOff : EState::kBefore;
      marks->runsTaken = !marks->from.empty();
    }
    tagByKey.fill(kNoTag);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      std::uint8_t& slot = tagByKey[KeyOf(counts[i].tag)];
      keysAreUnique = keysAreUnique && slot == kNoTag;
      slot = static_cast<std::uint8_t>(i);
    }
    keysAreUnique = keysAreUnique && counts.size() < kNoTag;
  }

  void Run() {
    const char* const bytes = file.data();
    const std::size_t size = file.size();
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; size - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + at, sizeof word);
        // The lowest set bit is the first bracket in the file, as the load is little-endian.
        for (std::uint64_t found = BracketBytes(word); found != 0; found &= found - 1) {
          const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(found) >> 3);
          Meet(place, bytes[place]);
        }
      }
    }
    for (; at < size; ++at) {
      if (bytes[at] == '<' || bytes[at] == '>') Meet(at, bytes[at]);
    }
    if (state == EState::kInside) {
      // The span never closes, so neither does any later one: the loader takes no item
      // from its mark on, and every run there stands outside.
      NoteEveryRunFrom(spanOpen);
    }
    if (marks != nullptr) {
      marks->openCount = opens;
    }
  }

 private:
  // kOff: no runs wanted; kBefore: `from` not met yet; then outside or inside a span.
  enum class EState : std::uint8_t { kOff, kBefore, kOutside, kInside };
  static constexpr std::size_t kNoRun = SIZE_MAX;

  // 0x80 in each byte of `word` that is "<" or ">", 0 elsewhere: exact, no carry between
  // bytes.
  static std::uint64_t BracketBytes(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & ~kLow7; };
    return zeroBytes(word ^ ('<' * kOnes)) | zeroBytes(word ^ ('>' * kOnes));
  }

  void Meet(std::size_t place, char bracket) {
    if (bracket == '<') {
      ++opens;
      runStart = place;
      return;
    }
    ++closes;
    if (runStart != kNoRun) {
      Bracket(runStart, place - runStart + 1);
      runStart = kNoRun;
    }
  }

  void Bracket(std::size_t at, std::size_t length) {
    const std::string_view run = file.substr(at, length);
    if (length > longest) {
      if (state == EState::kOutside) NoteRun(at, length);
      return;
    }
    const bool isFirst = marks != nullptr && run == marks->first;
    const bool isSecond = marks != nullptr && !isFirst && run == marks->second;
    if (isFirst) {
      marks->firstPlaces.push_back(static_cast<std::uint32_t>(at));
    } else if (isSecond) {
      marks->secondPlaces.push_back(static_cast<std::uint32_t>(at));
    } else {
      CountTag(at, run);
    }
    switch (state) {
      case EState::kOff: break;
      case EState::kBefore:
        if (run == marks->from) state = EState::kOutside;
        break;
      case EState::kOutside:
        if (isFirst) {
          state = EState::kInside;
          spanOpen = at;
        } else {
          NoteRun(at, length);
        }
        break;
      case EState::kInside:
        if (isSecond) state = EState::kOutside;
        break;
    }
  }

  // A run's length and the byte before its ">" tell the outline tags apart, mostly: the
  // one tag a run can be is then found without a loop over all of them (a whole run
  // loading 50,000 tokens, callgrind: 313 -> 287 M instructions).
  static std::size_t KeyOf(std::string_view run) {
    return (run.size() * 13 + static_cast<unsigned char>(run[run.size() - 2])) & 63;
  }

  void CountTag(std::size_t at, std::string_view run) {
    if (keysAreUnique) {
      const std::uint8_t tag = tagByKey[KeyOf(run)];
      if (tag != kNoTag && counts[tag].tag == run) Count(counts[tag], at);
      return;
    }
    for (CTag_Count& entry : counts) {
      if (entry.tag == run) Count(entry, at);
    }
  }

  void Count(CTag_Count& entry, std::size_t at) const {
    if (entry.count == 0) {
      // The run's own "<" and ">" are counted already.
      entry.opensBefore = opens - 1;
      entry.closesBefore = closes - 1;
    }
    entry.Record(at);
  }

  void NoteRun(std::size_t at, std::size_t length) {
    const std::string_view run = file.substr(at, length);
    const std::uint32_t hash = CTagFile_Manager::NameHash(run);
    const bool slashed = length >= 3 && run[1] == '/';
    const std::uint32_t unslashed = slashed ? CTagFile_Manager::UnslashedHash(run) : 0;
    marks->runs.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length), hash,
                           unslashed, slashed});
  }

  void NoteEveryRunFrom(std::size_t from) {
    for (std::size_t lt = file.find('<', from); lt != std::string_view::npos;
         lt = file.find('<', lt + 1)) {
      std::size_t end = lt + 1;
      while (end < file.size() && file[end] != '<' && file[end] != '>') ++end;
      if (end < file.size() && file[end] == '>') NoteRun(lt, end - lt + 1);
    }
  }

  std::string_view file;
  std::vector<CTag_Count>& counts;
  CTagFile_Manager::CMark_Places* marks;
  std::size_t longest = 0;
  EState state = EState::kOff;
  std::size_t spanOpen = 0;
  std::size_t runStart = kNoRun;
  static constexpr std::uint8_t kNoTag = UINT8_MAX;
  std::array<std::uint8_t, 64> tagByKey{};  // KeyOf(tag) to the tag's index in `counts`
  bool keysAreUnique = true;
  std::size_t opens = 0;
  std::size_t closes = 0;
};

// The marks' places when the outline's tags are not all bracket runs: a scan of their own.
void FindMarks(std::string_view file, CTagFile_Manager::CMark_Places& marks) {
  const auto places = [&](std::string_view mark, std::vector<std::uint32_t>& into) {
    for (const std::size_t at : CTagFile_Manager::FindAll(file, mark)) {
      into.push_back(static_cast<std::uint32_t>(at));
    }
  };
  places(marks.first, marks.firstPlaces);
  places(marks.second, marks.secondPlaces);
  marks.openCount = static_cast<std::size_t>(std::count(file.begin(), file.end(), '<'));
}

// Whether the text between the first "<body>" and the first "</body>" holds as many "<"
// as ">", from the brackets the one pass counted before each: "<body>" holds one of each.
// No second pass over the body (a whole run loading 50,000 tokens, callgrind: 310 -> 287
// M instructions).
bool BodyIsEven(const CTag_Count& body, const CTag_Count& bodyEnd) {
  if (body.first + body.tag.size() >= bodyEnd.first) {
    return true;  // no text
  }
  return bodyEnd.opensBefore - (body.opensBefore + 1) ==
         bodyEnd.closesBefore - (body.closesBefore + 1);
}

void CountEachTag(std::string_view file, std::vector<CTag_Count>& counts) {
  for (CTag_Count& entry : counts) {
    for (std::size_t at = CTagFile_Manager::Find(file, entry.tag, 0);
         at != std::string_view::npos && entry.count < 2;
         at = CTagFile_Manager::Find(file, entry.tag, at + 1)) {
      entry.Record(at);
    }
  }
}

}  // namespace

std::vector<CTagFile_Manager::CFinding> CTagFile_Manager::CheckOutline(
    std::string_view file, std::span<const std::string_view> pairs) {
  return CheckOutline(file, pairs, nullptr);
}

std::vector<CTagFile_Manager::CFinding> CTagFile_Manager::CheckOutline(
    std::string_view file, std::span<const std::string_view> pairs, CMark_Places& marks) {
  return CheckOutline(file, pairs, &marks);
}

std::vector<CTagFile_Manager::CFinding> CTagFile_Manager::CheckOutline(
    std::string_view file, std::span<const std::string_view> pairs, CMark_Places* marks) {
  std::vector<CTag_Count> counts;
  for (const std::string_view tag : pairs) {
    counts.push_back({tag});
  }
  const bool marksAreRuns =
      marks == nullptr ||
      (IsBracketRun(marks->first) && IsBracketRun(marks->second) && marks->first != marks->second &&
       std::none_of(pairs.begin(), pairs.end(), [&](std::string_view tag) {
         return tag == marks->first || tag == marks->second;
       }));
  if (marks != nullptr) {
    // Sized once for marks that come in pairs (an item takes both); a file of nothing but
    // one of them gives more places, and the vectors grow then.
    const std::size_t most = file.size() / (marks->first.size() + marks->second.size()) + 1;
    marks->firstPlaces.reserve(most);
    marks->secondPlaces.reserve(most);
  }
  const bool onePass = marksAreRuns && std::all_of(pairs.begin(), pairs.end(), IsBracketRun);
  if (onePass) {
    CBracket_Pass(file, counts, marks).Run();
  } else {
    CountEachTag(file, counts);
    if (marks != nullptr) {
      FindMarks(file, *marks);
    }
  }
  const auto offset = [](std::size_t at) {
    return at == std::string_view::npos ? 0u : static_cast<std::uint32_t>(at);
  };
  std::vector<CFinding> findings;
  const auto countFinding = [&](const CTag_Count& entry) {
    switch (entry.count) {
      case 0: findings.push_back({EFinding::kTagMissing, entry.tag, 0, 0}); break;
      case 1:
        findings.push_back(
            {EFinding::kTagFound, entry.tag, offset(entry.first), offset(entry.first)});
        break;
      default:
        findings.push_back(
            {EFinding::kTagRepeated, entry.tag, offset(entry.second), offset(entry.first)});
        break;
    }
  };
  const CTag_Count* body = nullptr;
  const CTag_Count* bodyEnd = nullptr;
  for (std::size_t i = 0; i + 1 < counts.size(); i += 2) {
    const CTag_Count& open = counts[i];
    const CTag_Count& close = counts[i + 1];
    countFinding(open);
    countFinding(close);
    // In order when at least one byte lies between the end of the opening tag and the
    // start of the closing tag.
    if (open.count == 1 && close.count == 1 && open.first + open.tag.size() >= close.first) {
      findings.push_back(
          {EFinding::kOutOfOrder, open.tag, offset(close.first), offset(open.first)});
    }
    if (open.tag == "<body>" && close.tag == "</body>") {
      body = &open;
      bodyEnd = &close;
    }
  }
  if (body == nullptr || body->first == std::string_view::npos ||
      bodyEnd->first == std::string_view::npos) {
    findings.push_back({EFinding::kNoBodyToCount, {}, 0, 0});
    return findings;
  }
  const std::size_t textStart = body->first + body->tag.size();
  const std::string_view text = textStart < bodyEnd->first
                                    ? file.substr(textStart, bodyEnd->first - textStart)
                                    : std::string_view();
  if (!(onePass ? BodyIsEven(*body, *bodyEnd) : HasEvenBrackets(text))) {
    findings.push_back({EFinding::kUnevenBody, {}, offset(textStart), offset(textStart)});
  }
  return findings;
}

std::size_t CTagFile_Manager::Find(std::string_view file, std::string_view tag, std::size_t from) {
  if (tag.empty() || from > file.size() || tag.size() > file.size() - from) {
    return std::string_view::npos;
  }
  const CTag_Searcher searcher(tag.begin(), tag.end());
  const auto found =
      std::search(file.begin() + static_cast<std::ptrdiff_t>(from), file.end(), searcher);
  return found == file.end() ? std::string_view::npos
                             : static_cast<std::size_t>(found - file.begin());
}

std::vector<std::size_t> CTagFile_Manager::FindAll(std::string_view file, std::string_view tag) {
  std::vector<std::size_t> starts;
  if (tag.empty()) {
    return starts;
  }
  const CTag_Searcher searcher(tag.begin(), tag.end());
  for (auto found = std::search(file.begin(), file.end(), searcher); found != file.end();
       found = std::search(found + 1, file.end(), searcher)) {
    starts.push_back(static_cast<std::size_t>(found - file.begin()));
  }
  return starts;
}

std::int32_t CTagFile_Manager::FindOpenTag(std::string_view file, std::string_view tag,
                                           std::int32_t start) {
  if (start < 0) {
    throw TagNotFound();
  }
  const std::size_t at = Find(file, tag, static_cast<std::size_t>(start));
  if (at == std::string_view::npos) {
    throw TagNotFound();
  }
  return ToOffset(at + tag.size());
}

std::int32_t CTagFile_Manager::FindCloseTag(std::string_view file, std::string_view tag,
                                            std::int32_t start) {
  return FindOpenTag(file, tag, start) - ToOffset(tag.size()) - 1;
}

int CTagFile_Manager::CountTag(std::string_view file, std::string_view tag) {
  const std::size_t first = Find(file, tag, 0);
  if (first == std::string_view::npos) {
    return 0;
  }
  return Find(file, tag, first + 1) == std::string_view::npos ? 1 : 2;
}

bool CTagFile_Manager::TagsInOrder(std::string_view file, std::string_view openTag,
                                   std::string_view closeTag) {
  try {
    const std::int32_t textStart = FindOpenTag(file, openTag, 0);
    const std::int32_t textEnd = FindCloseTag(file, closeTag, 0);
    return textStart <= textEnd;
  } catch (const TagNotFound&) {
    return false;
  }
}

std::string CTagFile_Manager::GetDelimited(std::string_view file, std::string_view openTag,
                                           std::string_view closeTag) {
  return std::string(ElementText(file, openTag, closeTag));
}

int CTagFile_Manager::CountChar(std::string_view file, std::string_view openTag,
                                std::string_view closeTag, char ch) {
  std::string_view text;
  try {
    text = ElementText(file, openTag, closeTag);
  } catch (const DelimetedFailure&) {
    throw CountCharFailed();
  }
  return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

void CTagFile_Manager::CheckVersion(std::string_view file, std::string_view expected) {
  std::string text;
  try {
    text = GetDelimited(file, kVersionOpen, kVersionClose);
  } catch (const DelimetedFailure&) {
    throw VersionFailure();
  }
  if (text != expected) {
    throw VersionFailure();
  }
}

void CTagFile_Manager::ValidateCompoundToken(const std::string& token) {
  if (!IsCompoundToken(token)) {
    throw InvalidCompoundToken();
  }
}

// The check itself does not throw: the generator asks it of every token of the body, and
// a thrown exception per simple token would cost more than all the rest of the work.
bool CTagFile_Manager::IsCompoundToken(const std::string& token) {
  if (token.empty() || token.front() != '<' || token.back() != '>') {
    return false;
  }
  const std::size_t lt = SecondOpen(token);
  const std::size_t gt = FirstClose(token);
  if (lt == std::string::npos || gt == std::string::npos || lt > gt) {
    return false;
  }
  return gt + 1 < token.size() && token[gt + 1] == '<';
}

std::string CTagFile_Manager::GetCompoundKeyword(const std::string& token) {
  const std::size_t lt = token.empty() ? std::string::npos : SecondOpen(token);
  if (lt == std::string::npos) {
    throw InvalidCompoundToken();
  }
  return token.substr(1, lt - 1);
}

std::string CTagFile_Manager::GetCompoundAlias(const std::string& token) {
  const std::size_t lt = token.empty() ? std::string::npos : SecondOpen(token);
  const std::size_t gt = token.empty() ? std::string::npos : FirstClose(token);
  if (lt == std::string::npos || gt == std::string::npos || lt > gt) {
    throw InvalidCompoundToken();
  }
  return token.substr(lt, gt - lt + 1);
}

std::string CTagFile_Manager::GetCompoundTarget(const std::string& token) {
  const std::size_t gt = token.empty() ? std::string::npos : FirstClose(token);
  if (gt == std::string::npos || gt + 2 > token.size()) {
    throw InvalidCompoundToken();
  }
  return token.substr(gt + 1, token.size() - gt - 2);
}

void CTagFile_Manager::ValidateSimpleToken(const std::string& token) {
  if (!IsSimpleToken(token)) {
    throw InvalidSimpleToken();
  }
}

bool CTagFile_Manager::IsBracketRun(std::string_view text) {
  return text.size() >= 2 && text.front() == '<' && text.back() == '>' &&
         text.substr(1, text.size() - 2).find_first_of("<>") == std::string_view::npos;
}

bool CTagFile_Manager::IsSimpleToken(const std::string& token) { return IsBracketRun(token); }

}  // namespace Tarv
