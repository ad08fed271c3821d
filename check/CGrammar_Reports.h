// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/CFindings.h"
#include "grammar/CGrammar_Record.h"

namespace Tarv {

class CGrammar;

// The errors that the generation checks find in a grammar (a section with no items, a
// token that never finishes, a token the grammar lacks), each reported once at the place
// the loader recorded, and what to say of a token the grammar lacks. The hints that search
// the file or the names (a section that is not listed, the name that was probably meant)
// use indexes built once, and a budget for names of other shapes, so that any number of
// unknown tokens costs linear time.
class CGrammar_Reports {
 public:
  CGrammar_Reports(const CGrammar& grammar, const CGrammar_Record& record, CFindings& findings);

  void Empty(std::uint32_t tree);
  void NeverFinishes(std::uint32_t tree);
  // The token of segment `segment` of an item is not in the grammar.
  void Unknown(std::uint32_t segment);
  // True, having reported it once, when a token-list item left open took `name` into its
  // own text, so that it is not listed.
  bool Swallowed(std::string_view name);
  // What a fix of a token the grammar lacks may do: write the name probably meant, or list
  // the name, whose section the grammar has.
  struct CRemedy {
    std::string replacement;
    bool addListing = false;
  };
  // The check and message for a token `name` that the grammar lacks, and its remedy.
  void Describe(std::string_view name, std::string& check, std::string& message,
                CRemedy* remedy = nullptr);
  // Gives `found`, about the token at `at` in the file of `in`, the fixes of `remedy`.
  void AddFixes(Diagnostic& found, const CFindings& in, std::size_t at, std::string_view name,
                const CRemedy& remedy) const;

  std::string_view Name(std::uint32_t tree) const;
  std::uint32_t Heading(std::uint32_t tree) const { return record.headings[tree]; }
  const CGrammar_Record& Record() const { return record; }
  CFindings& Findings() { return findings; }

 private:
  // An error at the tree's heading, once for each tree.
  void AtHeading(std::uint32_t tree, std::string check, std::string message);
  std::string Hint(std::string_view name, CRemedy* remedy);
  static std::size_t Distance(std::string_view a, std::string_view b);
  // The nearest name within `limit` edits (closing names, for `closing`), or "".
  std::string Nearest(std::string_view name, std::size_t limit, bool closing);
  // Where `name` first stands outside the items of the expansion list, or npos.
  std::size_t SectionOf(std::string_view name);
  // Where `name` first stands in the token list, or npos.
  std::size_t MentionInList(std::string_view name);
  // The first occurrence of `name` in [from, to) for which `accept(at)` holds, or npos;
  // within the budget of searches for names that are not bracket runs.
  template <typename Accept>
  std::size_t Search(std::string_view name, std::size_t from, std::size_t to, Accept&& accept);
  void IndexRuns();
  void IndexNames();
  bool InsideSectionItem(std::size_t at) const;

  const CGrammar& grammar;
  const CGrammar_Record& record;
  CFindings& findings;
  std::vector<std::uint8_t> reportedTree;
  std::set<std::string, std::less<>> reportedNames;
  std::set<std::uint32_t> reportedItems;
  bool unclosedReported = false;
  // Built on the first unknown token.
  bool indexed = false;
  std::unordered_map<std::string_view, std::size_t> sectionRuns;  // outside items
  std::unordered_map<std::string_view, std::size_t> listRuns;     // in the token list
  std::vector<std::vector<std::uint32_t>> namesByLength;          // the last tree of each name
  std::size_t distanceBudget = 1'000'000;  // edit distances left for the nearest name
  std::size_t searchBudget = 64;           // file searches left for names of other shapes
};

}  // namespace Tarv
