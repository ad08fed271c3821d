// SPDX-License-Identifier: MIT
#include "grammar/COutline_Check.h"

#include <utility>

#include "app/COutput_Channel.h"
#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

// The log lines are written while `findings` still holds its contents; only then is the vector
// moved into `kept`, replacing what was there. A passing check fills `kept` too, since found tags
// are findings as well. With a null `kept` the findings are dropped.
bool COutline_Check::Run(COutput_Channel& log, std::string_view prefix, std::string_view file,
                         std::span<const std::string_view> pairs,
                         std::vector<CTagFile_Manager::CFinding>* kept) {
  std::vector<CTagFile_Manager::CFinding> findings = CTagFile_Manager::CheckOutline(file, pairs);
  const bool passed = Write(log, prefix, pairs, findings);
  if (kept != nullptr) *kept = std::move(findings);
  return passed;
}

// Differs from the overload above only in handing `marks` to CheckOutline; the log lines, the
// result and the handling of `kept` are the same.
bool COutline_Check::Run(COutput_Channel& log, std::string_view prefix, std::string_view file,
                         std::span<const std::string_view> pairs,
                         CTagFile_Manager::CMark_Places& marks,
                         std::vector<CTagFile_Manager::CFinding>* kept) {
  std::vector<CTagFile_Manager::CFinding> findings =
      CTagFile_Manager::CheckOutline(file, pairs, marks);
  const bool passed = Write(log, prefix, pairs, findings);
  if (kept != nullptr) *kept = std::move(findings);
  return passed;
}

// Writes the findings in the order given and does not stop at the first failure, so the log shows
// them all. An empty list passes.
bool COutline_Check::Write(COutput_Channel& log, std::string_view prefix,
                           std::span<const std::string_view> pairs,
                           const std::vector<CTagFile_Manager::CFinding>& findings) {
  using EFinding = CTagFile_Manager::EFinding;
  bool passed = true;
  for (const CTagFile_Manager::CFinding& finding : findings) {
    switch (finding.kind) {
      case EFinding::kTagFound:
        log << prefix << finding.tag << " Tag Found"
            << "\r\n";
        // Goes on to the next finding and so skips the line after the switch that clears `passed`.
        // The other cases use break, which leaves only the switch and counts as a failure.
        continue;
      case EFinding::kTagMissing:
        log << prefix << finding.tag << " not found"
            << "\r\n";
        break;
      case EFinding::kTagRepeated:
        log << prefix << finding.tag << " Multiple Tags Found"
            << "\r\n";
        break;
      case EFinding::kOutOfOrder:
        // The closing tag is the one that follows the opening tag in `pairs`.
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
          // Only opening tags, at even positions, are compared. With pairs <head>, </head>,
          // <body>, </body> and the tag <body>, the match is at i = 2 and the line names <body>
          // and </body>. A tag that matches none writes no line but still fails the check.
          if (pairs[i] == finding.tag) {
            log << prefix << finding.tag << " and " << pairs[i + 1] << " out of Order"
                << "\r\n";
            break;
          }
        }
        break;
      case EFinding::kUnevenBody:
        log << prefix << "Uneven Number of delimiters (< or >) in Body Data"
            << "\r\n";
        break;
      case EFinding::kNoBodyToCount:
        log << prefix << "Count Tags in body Failed. Possible missing body tags."
            << "\r\n";
        break;
    }
    passed = false;
  }
  return passed;
}

}  // namespace Tarv
