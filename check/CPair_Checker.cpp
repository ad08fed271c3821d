// SPDX-License-Identifier: MIT
#include "check/CPair_Checker.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "tagfile/CInput_File.h"
#include "tagfile/CTagFile_Manager.h"
#include "check/CFindings.h"
#include "check/CGeneration_Checker.h"
#include "check/CGrammar_Checker.h"
#include "tarv/CGrammar_Map.h"
#include "check/CIgnored_Text.h"
#include "check/COutline_Checker.h"
#include "tarv/CPair_Loader.h"
#include "tarv/CTemplate_Map.h"

namespace Tarv {

namespace {

using EStage = CPair_Loader::EStage;
constexpr std::size_t kNone = std::string_view::npos;

// The finding for a stage that failed when no checker could say more.
Diagnostic StageFailure(EStage stage, const Source& source) {
  Diagnostic diagnostic;
  diagnostic.file = source.Name();
  switch (stage) {
    case EStage::kTemplateValidation:
      diagnostic.check = "template-invalid";
      diagnostic.message = "the template fails validation";
      break;
    case EStage::kTemplateLoading:
      diagnostic.check = "template-load";
      diagnostic.message = "the template fails to load";
      break;
    case EStage::kGrammarValidation:
      diagnostic.check = "grammar-invalid";
      diagnostic.message = "the grammar fails validation";
      break;
    case EStage::kGrammarLoading:
      diagnostic.check = "grammar-load";
      diagnostic.message = "the grammar fails to load";
      break;
    case EStage::kPassed: break;
  }
  return diagnostic;
}

// The stage's verdict is tarv's: when the checkers found no error for a stage that failed,
// the plain stage finding stands in; what they found for a stage that passed is dropped.
void KeepToVerdict(std::vector<Diagnostic>& found, std::size_t from, EStage stage,
                   const Source& source) {
  const bool failed = stage != EStage::kPassed;
  const bool anyError =
      std::any_of(found.begin() + static_cast<std::ptrdiff_t>(from), found.end(),
                  [](const Diagnostic& d) { return d.severity == Severity::kError; });
  if (!failed) {
    found.resize(from);
  } else if (!anyError) {
    found.resize(from);
    found.push_back(StageFailure(stage, source));
  }
}

std::size_t After(std::string_view file, std::string_view tag) {
  const std::size_t at = CTagFile_Manager::Find(file, tag, 0);
  return at == kNone ? kNone : at + tag.size();
}

CIgnored_Text::CSpan Element(std::string_view file, std::string_view open, std::string_view close) {
  const std::size_t begin = CTagFile_Manager::Find(file, open, 0);
  const std::size_t end = CTagFile_Manager::Find(file, close, 0);
  if (begin == kNone || end == kNone || end < begin) return {kNone, kNone};
  return {begin, end + close.size()};
}

// Text inside the outline that tarv never reads: outside the elements of the root and head.
void WarnIgnoredOutlineText(CFindings& findings, std::string_view root,
                            const std::vector<std::string_view>& rootParts,
                            const std::vector<std::string_view>& headParts) {
  const std::string_view file = findings.Bytes();
  const auto warnInside = [&](std::string_view open, const std::vector<std::string_view>& parts) {
    const std::string close = "</" + std::string(open.substr(1));
    const CIgnored_Text::CSpan outer = Element(file, open, close);
    if (outer.begin == kNone) return;
    std::vector<CIgnored_Text::CSpan> used;
    for (const std::string_view part : parts) {
      const CIgnored_Text::CSpan span = Element(file, part, "</" + std::string(part.substr(1)));
      if (span.begin != kNone) used.push_back(span);
    }
    CIgnored_Text::Warn(findings, outer.begin + open.size(), outer.end - close.size(), used,
                        "only the elements of " + std::string(open) + " are read");
  };
  (void)root;
  (void)rootParts;
  // Text around the root's elements is the file's commentary; the head holds only elements.
  warnInside("<head>", headParts);
}

std::string CurrentFolder() {
  std::string folder(4096, '\0');
  if (getcwd(folder.data(), folder.size()) == nullptr) return ".";
  folder.resize(folder.find('\0'));
  return folder;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<Diagnostic> CPair_Checker::CheckStages(const Source& templateSource,
                                                   const Source* grammarSource) {
  std::vector<Diagnostic> found;
  Run(templateSource, grammarSource, nullptr, found);
  return found;
}

std::vector<Diagnostic> CPair_Checker::Check(const Source& templateSource,
                                             const Source* grammarSource, const Limits& limits) {
  std::vector<Diagnostic> found;
  Run(templateSource, grammarSource, &limits, found);
  return found;
}

bool CPair_Checker::Run(const Source& templateSource, const Source* grammarSource,
                        const Limits* limits, std::vector<Diagnostic>& found) {
  CPair_Loader pair;
  CFindings templateFindings(templateSource, found);
  const EStage templateStage = pair.LoadTemplate(templateSource);
  if (templateStage == EStage::kTemplateValidation) {
    COutline_Checker::Check(templateFindings, TemplateOutline());
  } else if (templateStage == EStage::kTemplateLoading) {
    COutline_Checker::ExplainVersion(templateFindings);
  }
  KeepToVerdict(found, 0, templateStage, templateSource);
  if (templateStage != EStage::kPassed) return false;
  if (limits != nullptr) {
    WarnIgnoredOutlineText(templateFindings, "<template>", {"<head>", "<body>"},
                           {"<tarv_version>", "<grammar_file>"});
  }
  if (grammarSource == nullptr) return true;

  CFindings grammarFindings(*grammarSource, found);
  CGrammar_Map map;
  if (!CheckGrammarStages(pair, grammarFindings, map, found)) return false;
  if (limits == nullptr) return true;
  CGrammar_Checker::WarnAboutLists(grammarFindings, map);
  WarnIgnoredOutlineText(grammarFindings, "<grammar>", {"<head>", "<body>"}, {"<tarv_version>"});
  CGeneration_Checker generation(pair.Grammar(), map, grammarFindings, *limits);
  generation.CheckTemplate(pair.Template(), CTemplate_Map::Read(templateSource.Bytes()),
                           templateFindings);
  return true;
}

bool CPair_Checker::CheckGrammarStages(CPair_Loader& pair, CFindings& grammarFindings,
                                       CGrammar_Map& map, std::vector<Diagnostic>& found) {
  const Source grammarSource =
      Source::FromString(grammarFindings.Name(), std::string(grammarFindings.Bytes()));
  const std::size_t from = found.size();
  const EStage stage = pair.LoadGrammar(grammarSource);
  if (stage == EStage::kGrammarValidation) {
    COutline_Checker::Check(grammarFindings, GrammarOutline());
  } else if (stage == EStage::kGrammarLoading) {
    map = CGrammar_Map::Read(grammarFindings.Bytes());
    CGrammar_Checker::ExplainLoadFailure(grammarFindings, map);
  } else {
    map = CGrammar_Map::Read(grammarFindings.Bytes());
  }
  KeepToVerdict(found, from, stage, grammarSource);
  return stage == EStage::kPassed;
}

std::vector<Diagnostic> CPair_Checker::CheckGrammar(const Source& grammarSource,
                                                    const Limits& limits) {
  std::vector<Diagnostic> found;
  CPair_Loader pair;
  CFindings grammarFindings(grammarSource, found);
  CGrammar_Map map;
  if (!CheckGrammarStages(pair, grammarFindings, map, found)) return found;
  CGrammar_Checker::WarnAboutLists(grammarFindings, map);
  WarnIgnoredOutlineText(grammarFindings, "<grammar>", {"<head>", "<body>"}, {"<tarv_version>"});
  CGeneration_Checker generation(pair.Grammar(), map, grammarFindings, limits);
  generation.CheckAllTokens();
  return found;
}

void CPair_Checker::GrammarNotOpened(const Source& templateSource, const std::string& grammarName,
                                     std::vector<Diagnostic>& found) {
  CFindings findings(templateSource, found);
  const std::string_view file = templateSource.Bytes();
  const std::size_t begin = After(file, "<grammar_file>");
  const std::size_t end = CTagFile_Manager::Find(file, "</grammar_file>", 0);
  const std::string folder = CurrentFolder();
  std::string shown;
  for (const char c : grammarName) {
    shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  }
  const std::string message = "cannot open the grammar file \"" + shown +
                              "\": names are opened relative to the current folder, " + folder;
  if (begin == kNone || end == kNone || end <= begin) {
    findings.AddFile(Severity::kError, "grammar-not-found", message).subject = grammarName;
    return;
  }
  findings.Add(Severity::kError, begin, end - 1, grammarName, "grammar-not-found", message);
  std::size_t first = 0;
  std::size_t last = grammarName.size();
  while (first < last && IsBlank(grammarName[first])) ++first;
  while (last > first && IsBlank(grammarName[last - 1])) --last;
  const std::string trimmed = grammarName.substr(first, last - first);
  if (trimmed.empty() || trimmed == grammarName) return;
  if (CInput_File::Read(trimmed).IsOpen()) {
    findings.Add(Severity::kNote, begin + first, begin + last - 1, trimmed, "grammar-not-found",
                 "the blanks and line ends around the name are part of it; \"" + trimmed +
                     "\" exists: write <grammar_file>" + trimmed + "</grammar_file>");
  }
}

std::vector<Diagnostic> CPair_Checker::Errors(std::vector<Diagnostic> found) {
  std::vector<Diagnostic> errors;
  bool afterError = false;
  for (Diagnostic& diagnostic : found) {
    if (diagnostic.severity == Severity::kError) {
      afterError = true;
    } else if (diagnostic.severity == Severity::kWarning) {
      afterError = false;
    }
    if (afterError) {
      errors.push_back(std::move(diagnostic));
    }
  }
  return errors;
}

}  // namespace Tarv
