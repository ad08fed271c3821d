// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/CFindings.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

// Says where and why a file fails validation (each outline tag once, opening tag first with
// text between, and as many "<" as ">" in the body), from the findings validation recorded
// with their places. Linear in the file: one pass over the body, and one over its closing
// tags for a tag that was never closed.
class COutline_Checker {
 public:
  using COutline = std::vector<CTagFile_Manager::CFinding>;
  // How often validation found a tag (0, 1, or 2 for more), and where its first and second
  // occurrences begin (npos when there is none).
  struct CTag {
    int count = 0;
    std::size_t first = std::string_view::npos;
    std::size_t second = std::string_view::npos;
  };
  static CTag Find(const COutline& outline, std::string_view tag);
  // The text between the first occurrences of `open` and `close` as [begin, end), or
  // {npos, npos} when a tag is missing or the closing tag comes first.
  static std::pair<std::size_t, std::size_t> Element(const COutline& outline, std::string_view open,
                                                     std::string_view close);

  // An error for each failing finding of `outline`; `pairs` lists opening and closing tags
  // in turn, as validation checks them.
  static void Check(CFindings& findings, const COutline& outline,
                    const std::vector<std::string_view>& pairs);

  // Says why the version element is not accepted; tarv takes only <tarv_version>1</tarv_version>.
  static void ExplainVersion(CFindings& findings, const COutline& outline);

  // Edit distance between two short texts, used to suggest the tag or token that was meant.
  static std::size_t Distance(std::string_view a, std::string_view b);
  // The bracket runs ("<", no bracket, ">") that start with "</" in the file, as offsets.
  static std::vector<std::size_t> ClosingRuns(std::string_view file);
  // Calls run(at, end) for each bracket run that begins in [from, to); `end` is where its
  // ">" stands.
  template <typename Run>
  static void ForEachRun(std::string_view file, std::size_t from, std::size_t to, Run&& run) {
    for (std::size_t lt = file.find('<', from); lt != std::string_view::npos && lt < to;
         lt = file.find('<', lt + 1)) {
      const std::size_t bracket = file.find_first_of("<>", lt + 1);
      if (bracket != std::string_view::npos && file[bracket] == '>') run(lt, bracket);
    }
  }
  // <Item>, </ITEM> and the like: an item tag in another case, which is no tag.
  static bool IsItemTagInOtherCase(std::string_view run);
  // The tag that closes an element or section opened by `name`: "/" after its first byte.
  static std::string ClosingName(std::string_view name);
  // Line ends and tabs written out, so that a message stays on one line.
  static std::string Shown(std::string_view text);

 private:
  static void CheckPair(CFindings& findings, const COutline& outline, std::string_view openTag,
                        std::string_view closeTag, const std::vector<std::string_view>& pairs);
  static void CheckBalance(CFindings& findings, const COutline& outline);
};

}  // namespace Tarv
