// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tarv::Fuzzing {

// A slow, plain second reading of tag files, written straight from the file format: every
// search tries each offset in turn, nothing is indexed or cached. The harnesses compare
// Tarv's validators and grammar loader with it on every input.
class CReference_Loader {
 public:
  using CTagPair = std::pair<std::string_view, std::string_view>;

  // The exact log that validation writes for `file`: one line per tag, an order line for a
  // pair found once each but out of order, then the body-balance line when there is one.
  static std::string ValidationLog(std::string_view file, std::string_view prefix,
                                   std::span<const CTagPair> pairs);

  // The grammar as far as loading got: per tree its name and the dump of its expansions
  // ("|[lit:dog]|[lit:big ][tok:<noun>]"), as an index into `expansions`, since listings of
  // one name have the same expansions and a grammar of many listings would otherwise cost
  // the square of its size here.
  struct CGrammar_Result {
    std::string logLine;  // empty for a load that succeeded
    std::vector<std::string> names;
    std::vector<std::size_t> expansionsOf;
    std::vector<std::string> expansions;
  };

  // Loads a grammar the way the format describes it, sections found outside items only.
  static CGrammar_Result LoadGrammar(std::string_view file);
};

}  // namespace Tarv::Fuzzing
