// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "check/CFindings.h"
#include "check/COutline_Checker.h"
#include "grammar/CGrammar_Record.h"

namespace Tarv {

class CGrammar;

// Findings about a grammar file that need no template: why loading stopped, and the
// warnings about its lists, all from what the loader recorded. Linear in the file (n log n
// where names are sorted or looked up), with one exception the loader shares: a section
// whose range holds other sections' names is walked over them, as the loader walks over
// the items in its range.
class CGrammar_Checker {
 public:
  // The error that explains why the load stopped (record.stop is not kPassed).
  static void ExplainLoadFailure(CFindings& findings, const CGrammar_Record& record);
  // Tokens listed twice, sections that no listed token owns, closing names that close
  // nothing, text that is ignored, items whose text is dropped because their "</item>" is
  // missing. For a grammar that loaded.
  static void WarnAboutLists(CFindings& findings, const CGrammar_Record& record,
                             const CGrammar& grammar);
  // The first item that holds another "<item>" (its "</item>" forgotten), reported as an
  // error; false when there is none. The first `listed` token-list items and every item
  // of the expansion list are looked at.
  static bool ReportUnclosedItem(CFindings& findings, const CGrammar_Record& record,
                                 std::size_t listed);
  // Calls run(at, end) for each bracket run of the expansion list outside its items, as
  // COutline_Checker::ForEachRun.
  template <typename Run>
  static void ForEachRunOutsideItems(std::string_view file, const CGrammar_Record& record,
                                     Run&& run) {
    std::size_t from = record.expansionListBegin;
    for (const CGrammar_Record::CItem& item : record.sectionItems) {
      if (item.open >= record.expansionListEnd) break;
      COutline_Checker::ForEachRun(file, from, item.open, run);
      from = item.end + 7;
    }
    COutline_Checker::ForEachRun(file, from, record.expansionListEnd, run);
  }
  // The name in token-list item `tree`, as the loader read it.
  static std::string_view ListedName(const CFindings& findings, const CGrammar_Record& record,
                                     std::size_t tree);
};

}  // namespace Tarv
