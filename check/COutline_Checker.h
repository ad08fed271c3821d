// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check/CFindings.h"

namespace Tarv {

// Says where and why a file fails validation: each outline tag once, opening tag first with
// text between, and as many "<" as ">" in the body. Reports nothing for a file that passes.
class COutline_Checker {
 public:
  // `pairs` lists opening and closing tags in turn, as validation checks them.
  static void Check(CFindings& findings, const std::vector<std::string_view>& pairs);

  // Says why the version element is not accepted; tarv takes only <tarv_version>1</tarv_version>.
  static void ExplainVersion(CFindings& findings);

  // Edit distance between two short texts, used to suggest the tag or token that was meant.
  static std::size_t Distance(std::string_view a, std::string_view b);
  // The bracket runs ("<", no bracket, ">") that start with "</" in the file, as offsets.
  static std::vector<std::size_t> ClosingRuns(std::string_view file);
  // The tag that closes an element or section opened by `name`: "/" after its first byte.
  static std::string ClosingName(std::string_view name);
  // Line ends and tabs written out, so that a message stays on one line.
  static std::string Shown(std::string_view text);

 private:
  static void CheckPair(CFindings& findings, std::string_view openTag, std::string_view closeTag,
                        const std::vector<std::string_view>& pairs);
  static void CheckBalance(CFindings& findings);
};

// The outline tags of the two kinds of file, as COutline_Checker::Check takes them.
const std::vector<std::string_view>& TemplateOutline();
const std::vector<std::string_view>& GrammarOutline();

}  // namespace Tarv
