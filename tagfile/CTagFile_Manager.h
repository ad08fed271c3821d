// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// Queries over a tag file: the bytes of a template or grammar file, in which elements are
// marked by literal tags such as "<body>" and "</body>". Tags match byte for byte wherever
// they occur; an element is the first opening tag, its text and the first closing tag.
// Offsets count bytes from the start of the file and are signed 32-bit.
//
// A caller reads the whole file once (CInput_File) and hands its bytes to any number of
// queries; no query keeps state or depends on an earlier one.
class CTagFile_Manager {
 public:
  class TagNotFound {};
  class DelimetedFailure {};
  class CountCharFailed {};
  class VersionFailure {};
  class InvalidCompoundToken {};
  class InvalidSimpleToken {};

  // What the outline check found about one tag or pair, in the order a log reports it.
  enum class EFinding : std::uint8_t {
    kTagFound,       // the tag occurs exactly once; offset: where
    kTagMissing,     // offset: 0
    kTagRepeated,    // two or more; offset: the second occurrence
    kOutOfOrder,     // both tags once, no byte between them in order; offset: the closing tag
    kUnevenBody,     // the body holds more "<" than ">" or fewer; offset: the body's text
    kNoBodyToCount,  // "<body>" or "</body>" is missing; offset: 0
  };
  struct CFinding {
    EFinding kind;
    std::string_view tag;  // the tag, or the opening tag of the pair; empty for the body
    std::uint32_t offset;
    std::uint32_t first;  // the tag's first occurrence (a pair's: its opening tag's), or 0
  };

  // The outline check that template and grammar validation share: every tag of `pairs`
  // (opening, closing, opening, closing, ...) must occur exactly once with its opening tag
  // first, and the body must hold as many "<" as ">". One finding per tag, an order finding
  // for a pair found once each but out of order, then at most one finding for the body.
  // Found in one pass over the file's "<" and ">" bytes when every tag is a bracket run.
  // The reader writes nothing: the callers turn the findings into their log lines.
  static std::vector<CFinding> CheckOutline(std::string_view file,
                                            std::span<const std::string_view> pairs);
  // Where the two marks a loader wants (bracket runs such as "<item>" and "</item>")
  // begin, in file order, and how many "<" the file holds: taken by the outline check's
  // pass, so that loading need not read the bytes again for them.
  //
  // With `from` given (a bracket run such as "<expansionlist>"), the same pass also notes,
  // from its first occurrence on, every bracket run that stands outside the spans the
  // marks make there (a `first` up to the next `second`, taken in turn as the loader takes
  // its items), with the run's NameHash and, for a run whose second byte is "/", the hash
  // of the run without that "/": the names that open and close sections, hashed once.
  struct CRun {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t hash;
    std::uint32_t unslashedHash;  // meaningful when `slashed`
    bool slashed;                 // the run is at least 3 bytes and its second is "/"
  };
  struct CMark_Places {
    std::string_view first;
    std::string_view second;
    std::string_view from;
    std::vector<std::uint32_t> firstPlaces;
    std::vector<std::uint32_t> secondPlaces;
    std::vector<CRun> runs;
    // False when the outline's tags are not all bracket runs and the pass could not take
    // the runs: the loader then finds the sections itself.
    bool runsTaken = false;
    std::size_t openCount = 0;  // of "<"
  };
  static std::vector<CFinding> CheckOutline(std::string_view file,
                                            std::span<const std::string_view> pairs,
                                            CMark_Places& marks);

  // The hash of names that loaders and the outline pass share (FNV-1a), a byte at a time.
  static constexpr std::uint32_t kNameHashSeed = 2166136261u;
  static constexpr std::uint32_t NameHashStep(std::uint32_t hash, char byte) {
    return (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
  }
  static constexpr std::uint32_t NameHash(std::string_view name) {
    std::uint32_t hash = kNameHashSeed;
    for (const char c : name) hash = NameHashStep(hash, c);
    return hash;
  }
  // The NameHash of `name` without its second byte: of the name a closing name closes.
  static constexpr std::uint32_t UnslashedHash(std::string_view name) {
    std::uint32_t hash = kNameHashSeed;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (i != 1) hash = NameHashStep(hash, name[i]);
    }
    return hash;
  }

  // Start of the first occurrence of `tag` at or after `from`, or npos. Occurrences may
  // overlap, so the next one is searched from the byte after a find.
  static std::size_t Find(std::string_view file, std::string_view tag, std::size_t from);
  // The start of every occurrence of `tag`, in file order.
  static std::vector<std::size_t> FindAll(std::string_view file, std::string_view tag);

  // Offset just past the first occurrence of `tag` at or after `start`. Throws TagNotFound.
  static std::int32_t FindOpenTag(std::string_view file, std::string_view tag, std::int32_t start);
  // Offset of the byte just before that same occurrence (-1 for a tag at offset 0).
  // Throws TagNotFound.
  static std::int32_t FindCloseTag(std::string_view file, std::string_view tag, std::int32_t start);
  // 0, 1, or 2 for two or more occurrences in the whole file.
  static int CountTag(std::string_view file, std::string_view tag);
  // True when at least one byte lies between the first opening and the first closing tag.
  static bool TagsInOrder(std::string_view file, std::string_view openTag,
                          std::string_view closeTag);
  // The bytes between the first opening and the first closing tag; empty when the closing
  // tag does not come after the opening one. Throws DelimetedFailure when a tag is missing.
  static std::string GetDelimited(std::string_view file, std::string_view openTag,
                                  std::string_view closeTag);
  // How many bytes of the element's text equal `ch`. Throws CountCharFailed.
  static int CountChar(std::string_view file, std::string_view openTag, std::string_view closeTag,
                       char ch);
  // Returns when the version element's text equals `expected`; throws VersionFailure.
  static void CheckVersion(std::string_view file, std::string_view expected);

  // Token syntax. A simple token is "<", a name without "<" or ">", ">". A compound token is
  // "<", a keyword, "<", an alias name, ">", then a target starting with "<", and a final ">":
  // <named<hero><name>> has keyword "named", alias <hero> and target <name>.
  static void ValidateCompoundToken(const std::string& token);
  static bool IsCompoundToken(const std::string& token);
  static std::string GetCompoundKeyword(const std::string& token);
  static std::string GetCompoundAlias(const std::string& token);
  static std::string GetCompoundTarget(const std::string& token);
  static void ValidateSimpleToken(const std::string& token);
  // "<", no other "<" or ">", ">": the shape of a simple token, and of every outline tag.
  // Occurrences of such a text in a file are exactly the runs from a "<" to the next bracket when
  // that bracket is a ">", so one scan finds them all.
  static bool IsBracketRun(std::string_view text);
  static bool IsSimpleToken(const std::string& token);

 private:
  static std::vector<CFinding> CheckOutline(std::string_view file,
                                            std::span<const std::string_view> pairs,
                                            CMark_Places* marks);
};

}  // namespace Tarv
