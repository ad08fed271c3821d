// SPDX-License-Identifier: MIT
#pragma once

#include "check/CFindings.h"
#include "tarv/CGrammar_Map.h"

namespace Tarv {

// Findings about a grammar file that need no template: why loading stops, and the
// warnings about its lists.
class CGrammar_Checker {
 public:
  // The error that explains the map's failure; false when the map found none.
  static bool ExplainLoadFailure(CFindings& findings, const CGrammar_Map& map);
  // Tokens listed twice, sections that no listed token owns, text that is ignored, items
  // whose text is dropped because their "</item>" is missing.
  static void WarnAboutLists(CFindings& findings, const CGrammar_Map& map);
  // The first item that holds another "<item>" (its "</item>" forgotten), reported as an
  // error; false when there is none. Items up to `tokenCount` tokens are looked at.
  static bool ReportUnclosedItem(CFindings& findings, const CGrammar_Map& map,
                                 std::size_t tokenCount);
};

}  // namespace Tarv
