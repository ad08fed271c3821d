// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

// Where validation and loading found each part of a template file, and where and why they
// stopped: kept only when a caller hands the manager one (the checks behind the library's
// findings do; tarv does not). Offsets are bytes from the start of the file.
struct CTemplate_Record {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  enum class EStop : std::uint8_t {
    kPassed,
    kNotOpen,      // the file could not be read
    kOutline,      // validation failed: see `outline`
    kVersion,      // the version element is missing or not "1"
    kGrammarName,  // no grammar file element
    kBody,         // no body element
  };
  // The bytes [begin, end) of one body segment. A literal that a token closing as it
  // opened interrupted (">" before "<") spans that token too.
  struct CPlace {
    std::uint32_t begin;
    std::uint32_t end;
  };

  // Validation's findings, each tag with where it first (and, repeated, again) stands.
  std::vector<CTagFile_Manager::CFinding> outline;
  // The <grammar_file> element's text [grammarNameBegin, grammarNameEnd), once read.
  std::uint32_t grammarNameBegin = kNone;
  std::uint32_t grammarNameEnd = kNone;
  std::uint32_t bodyBegin = kNone;  // just past "<body>"
  std::uint32_t bodyEnd = kNone;    // where "</body>" begins
  std::vector<CPlace> segments;     // per segment of the body, in order
  EStop stop = EStop::kPassed;
};

}  // namespace Tarv
