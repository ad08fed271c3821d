// SPDX-License-Identifier: MIT
#include "check/COutline_Checker.h"

#include <algorithm>
#include <string>

#include "tagfile/CTagFile_Manager.h"

namespace Tarv {

namespace {

bool IsOutlineTag(std::string_view text, const std::vector<std::string_view>& pairs) {
  return std::find(pairs.begin(), pairs.end(), text) != pairs.end();
}

// A closing tag that is not one of the outline's and lies within two edits of `wanted`.
std::size_t NearestMistyped(std::string_view file, std::string_view wanted,
                            const std::vector<std::string_view>& pairs) {
  std::size_t best = std::string_view::npos;
  std::size_t bestDistance = 3;
  for (const std::size_t at : COutline_Checker::ClosingRuns(file)) {
    const std::size_t end = file.find('>', at);
    const std::string_view run = file.substr(at, end - at + 1);
    if (IsOutlineTag(run, pairs)) continue;
    const std::size_t distance = COutline_Checker::Distance(run, wanted);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = at;
    }
  }
  return best;
}

constexpr std::size_t kNone = std::string_view::npos;

}  // namespace

const std::vector<std::string_view>& TemplateOutline() {
  static const std::vector<std::string_view> tags = {
      "<template>",      "</template>",    "<head>",          "</head>", "<tarv_version>",
      "</tarv_version>", "<grammar_file>", "</grammar_file>", "<body>",  "</body>"};
  return tags;
}

const std::vector<std::string_view>& GrammarOutline() {
  static const std::vector<std::string_view> tags = {
      "<grammar>",      "</grammar>",      "<head>",          "</head>",
      "<tarv_version>", "</tarv_version>", "<body>",          "</body>",
      "<tokenlist>",    "</tokenlist>",    "<expansionlist>", "</expansionlist>"};
  return tags;
}

std::size_t COutline_Checker::Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string COutline_Checker::ClosingName(std::string_view name) {
  std::string closing(name);
  if (!closing.empty()) closing.insert(1, 1, '/');
  return closing;
}

std::string COutline_Checker::Shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::vector<std::size_t> COutline_Checker::ClosingRuns(std::string_view file) {
  std::vector<std::size_t> runs;
  for (std::size_t at = file.find("</"); at != std::string_view::npos;
       at = file.find("</", at + 1)) {
    const std::size_t bracket = file.find_first_of("<>", at + 2);
    if (bracket != std::string_view::npos && file[bracket] == '>') runs.push_back(at);
  }
  return runs;
}

void COutline_Checker::Check(CFindings& findings, const std::vector<std::string_view>& pairs) {
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    CheckPair(findings, pairs[i], pairs[i + 1], pairs);
  }
  CheckBalance(findings);
}

void COutline_Checker::CheckPair(CFindings& findings, std::string_view openTag,
                                 std::string_view closeTag,
                                 const std::vector<std::string_view>& pairs) {
  const std::string_view file = findings.Bytes();
  const std::vector<std::size_t> opens = CTagFile_Manager::FindAll(file, openTag);
  const std::vector<std::size_t> closes = CTagFile_Manager::FindAll(file, closeTag);
  const std::string open(openTag);
  const std::string close(closeTag);
  for (const auto* places : {&opens, &closes}) {
    if (places->size() < 2) continue;
    const std::string tag = places == &opens ? open : close;
    findings.Add(Severity::kError, (*places)[1], (*places)[1] + tag.size() - 1, tag,
                 "duplicate-tag",
                 tag + " appears again here (first at line " + findings.LineOf(places->front()) +
                     "); each outline tag may appear only once, so it cannot be used as a token");
  }
  if (opens.empty() && closes.empty()) {
    findings.AddFile(Severity::kError, "missing-tag",
                     "the file has no " + open + " element: add " + open + "…" + close);
    return;
  }
  if (closes.empty()) {
    const std::size_t mistyped = NearestMistyped(file, closeTag, pairs);
    if (mistyped != std::string_view::npos) {
      const std::size_t end = file.find('>', mistyped);
      const std::string written(file.substr(mistyped, end - mistyped + 1));
      findings.Add(Severity::kError, mistyped, end, written, "mistyped-tag",
                   written + " closes nothing: did you mean " + close + ", which closes the " +
                       open + " at line " + findings.LineOf(opens.front()) + "?");
    } else {
      findings.Add(Severity::kError, opens.front(), opens.front() + open.size() - 1, open,
                   "missing-tag", open + " is never closed: add " + close);
    }
    return;
  }
  if (opens.empty()) {
    findings.Add(Severity::kError, closes.front(), closes.front() + close.size() - 1, close,
                 "missing-tag", close + " closes nothing: add " + open + " before it");
    return;
  }
  if (opens.size() != 1 || closes.size() != 1) return;
  const std::size_t textBegin = opens.front() + open.size();
  if (closes.front() < textBegin) {
    findings.Add(Severity::kError, closes.front(), closes.front() + close.size() - 1, close,
                 "tag-order",
                 close + " comes before the " + open + " at line " +
                     findings.LineOf(opens.front()) + " that it should close");
  } else if (closes.front() == textBegin) {
    findings.Add(Severity::kError, opens.front(), closes.front() + close.size() - 1, open,
                 "empty-element",
                 "the " + open + " element is empty; it must hold at least one byte");
  }
}

void COutline_Checker::CheckBalance(CFindings& findings) {
  const std::string_view file = findings.Bytes();
  const std::size_t open = CTagFile_Manager::Find(file, "<body>", 0);
  const std::size_t close = CTagFile_Manager::Find(file, "</body>", 0);
  if (open == std::string_view::npos || close == std::string_view::npos) return;
  const std::size_t begin = open + 6;
  if (close <= begin) return;
  // Each ">" closes the nearest "<" still open; what is left unmatched is the stray bracket.
  std::vector<std::size_t> pending;
  std::size_t loneClose = std::string_view::npos;
  for (std::size_t i = begin; i < close; ++i) {
    if (file[i] == '<') {
      pending.push_back(i);
    } else if (file[i] == '>') {
      if (pending.empty()) {
        if (loneClose == std::string_view::npos) loneClose = i;
      } else {
        pending.pop_back();
      }
    }
  }
  const auto lt =
      static_cast<std::size_t>(std::count(file.begin() + static_cast<std::ptrdiff_t>(begin),
                                          file.begin() + static_cast<std::ptrdiff_t>(close), '<'));
  const std::size_t gt =
      static_cast<std::size_t>(std::count(file.begin() + static_cast<std::ptrdiff_t>(begin),
                                          file.begin() + static_cast<std::ptrdiff_t>(close), '>'));
  if (lt == gt) return;
  const std::string counts =
      " (the body holds " + std::to_string(lt) + " \"<\" and " + std::to_string(gt) + " \">\")";
  if (lt > gt && !pending.empty()) {
    findings.Add(
        Severity::kError, pending.front(), pending.front(), "<", "unbalanced-brackets",
        "this \"<\" is never closed by a \">\"" + counts + "; prose cannot hold a lone \"<\"");
  } else if (loneClose != std::string_view::npos) {
    findings.Add(Severity::kError, loneClose, loneClose, ">", "unbalanced-brackets",
                 "this \">\" closes no \"<\"" + counts + "; prose cannot hold a lone \">\"");
  } else {
    findings.Add(Severity::kError, begin, begin, "", "unbalanced-brackets",
                 "the body holds uneven numbers of brackets" + counts);
  }
}

void COutline_Checker::ExplainVersion(CFindings& findings) {
  const std::string_view file = findings.Bytes();
  const std::size_t open = CTagFile_Manager::Find(file, "<tarv_version>", 0);
  const std::size_t close = CTagFile_Manager::Find(file, "</tarv_version>", 0);
  if (open == kNone || close == kNone || close <= open + 14) {
    findings.AddFile(Severity::kError, "version",
                     "the file needs the version element <tarv_version>1</tarv_version>");
    return;
  }
  const std::size_t begin = open + 14;
  const std::string_view text = file.substr(begin, close - begin);
  findings.Add(Severity::kError, begin, close - 1, std::string(text), "version",
               "version \"" + Shown(text) +
                   "\" is not accepted: the only version is 1, written exactly "
                   "<tarv_version>1</tarv_version>");
}

}  // namespace Tarv
