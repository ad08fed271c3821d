// SPDX-License-Identifier: MIT
#include "check/CPair_Checker.h"

#include <algorithm>
#include <future>
#include <string>
#include <tuple>
#include <utility>

#include "check/CFindings.h"
#include "check/CGeneration_Checker.h"
#include "check/CGrammar_Checker.h"
#include "check/CIgnored_Text.h"
#include "check/COutline_Checker.h"
#include "generator/CText_Generator.h"
#include "tagfile/CInput_File.h"
#include "tarv/CCompiled.h"
#include "tarv/COpen_Error.h"
#include "tarv/CPair_Loader.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

using EStage = CPair_Loader::EStage;
using COutline = COutline_Checker::COutline;
// Takes a template and its grammar through the loading stages, explains the stage that failed, and
// checks generation once loading has passed. Run does this for a pair and yields the compiled
// program; CheckGrammar takes a grammar alone, and CheckGrammarWith shares one loaded grammar
// among several templates. Loading fills a CPair_Loader, whose records the later checks read, so
// they may be dropped only after those checks. Findings of both files can gather in one vector,
// which Order then sorts by file and place.
constexpr std::size_t kNone = std::string_view::npos;

// Opening and closing tags must alternate, because COutline_Checker::Check takes them two at a
// time. The list is built once, at the first call.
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

// Text inside the head that tarv never reads: outside its elements. (Text around the root's
// elements is the file's commentary.)
void WarnIgnoredHeadText(CFindings& findings, const COutline& outline,
                         const std::vector<std::string_view>& headParts) {
  const auto [begin, end] = COutline_Checker::Element(outline, "<head>", "</head>");
  if (begin == kNone) return;
  std::vector<CIgnored_Text::CSpan> used;
  for (const std::string_view part : headParts) {
    const std::string close = COutline_Checker::ClosingName(part);
    const auto [partBegin, partEnd] = COutline_Checker::Element(outline, part, close);
    // Element gives the text between the tags, so the span is widened by the length of both;
    // otherwise the tags themselves would be reported as ignored text. "<tarv_version>" has 14
    // bytes, so text that begins at 40 gives a span from 26.
    if (partBegin != kNone) used.push_back({partBegin - part.size(), partEnd + close.size()});
  }
  CIgnored_Text::Warn(findings, begin, end, std::move(used),
                      "only the elements of <head> are read");
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The grammar's Source as `readGrammar` reads it, or none when it cannot be read: that is
// then a finding at the template's <grammar_file>, which says what `failure` gives: what
// was tried and why it failed.
std::optional<Source> ReadNamedGrammar(const GrammarReader& readGrammar, const std::string& name,
                                       std::string& failure) {
  // Error and COpen_Error end as text in `failure` and an empty result; an exception of neither
  // type goes on to the caller.
  try {
    return readGrammar(name);
  } catch (const COpen_Error& error) {
    failure = error.Tried() + ": " + error.Reason();
  } catch (const Error& error) {
    // A host's own reader: its first finding is its reason.
    failure = COpen_Error::Quoted(name) + ": " +
              (error.Diagnostics().empty() ? std::string("the reader refused it")
                                           : error.Diagnostics().front().message);
  }
  return std::nullopt;
}

}  // namespace

// Returns true only when the template passed, and then adds no finding. The template and its
// record stay in `pair`, where the callers read them next.
bool CPair_Checker::TemplateStages(const Source& templateSource, CPair_Loader& pair,
                                   CFindings& findings) {
  const EStage stage = pair.LoadTemplate(templateSource);
  const CTemplate_Record& record = pair.TemplateRecord();
  if (stage == EStage::kPassed) return true;
  using EStop = CTemplate_Record::EStop;
  // The record says where loading stopped. A failed outline is broken down tag by tag, while the
  // other stops add a single error.
  switch (record.stop) {
    case EStop::kOutline:
      COutline_Checker::Check(findings, record.outline, TemplateOutline());
      break;
    case EStop::kNotOpen:
      findings.AddFile(Severity::kError, "cannot-open",
                       "the template cannot be read: it holds 2 GiB or more");
      break;
    case EStop::kVersion: COutline_Checker::ExplainVersion(findings, record.outline); break;
    case EStop::kGrammarName:
    case EStop::kBody:
    case EStop::kPassed:
      // Validation finds both elements first; a load that still misses one says so.
      findings.AddFile(Severity::kError, "template-load",
                       "the template needs its <grammar_file> and <body> elements");
      break;
  }
  return false;
}

bool CPair_Checker::GrammarStages(const Source& grammar, CPair_Loader& pair, CFindings& findings) {
  const EStage stage = pair.LoadGrammar(grammar);
  const CGrammar_Record& record = pair.GrammarRecord();
  if (stage == EStage::kPassed) return true;
  // An outline failure is explained as for a template, only with the grammar's own tags; any other
  // stop goes to the grammar checker.
  if (record.stop == CGrammar_Record::EStop::kOutline) {
    COutline_Checker::Check(findings, record.outline, GrammarOutline());
  } else {
    CGrammar_Checker::ExplainLoadFailure(findings, record);
  }
  return false;
}

// Stops after the template's own stages: no grammar is read, and the findings stay in the order in
// which they were added.
std::vector<Diagnostic> CPair_Checker::CheckTemplateStages(const Source& templateSource,
                                                           CPair_Loader& pair) {
  std::vector<Diagnostic> found;
  CFindings findings(templateSource, found);
  TemplateStages(templateSource, pair, findings);
  return found;
}

Checked CPair_Checker::Run(const Source& templateSource, const GrammarReader& readGrammar,
                           const Limits& limits) {
  Checked checked;
  auto compiled = std::make_shared<Program::CCompiled>(templateSource);
  const bool loaded = Check(*compiled, readGrammar, limits, checked);
  // Sorting comes before the selection below, so the findings kept in the program have the same
  // order as the diagnostics.
  Order(checked.diagnostics, templateSource.Name());
  // The program is set only after a full load; on failure the caller still gets the diagnostics.
  if (loaded) {
    compiled->findings = ExplainingFailures(checked.diagnostics);
    checked.program.emplace(std::move(compiled));
  }
  return checked;
}

bool CPair_Checker::Check(Program::CCompiled& compiled, const GrammarReader& readGrammar,
                          const Limits& limits, Checked& checked) {
  CPair_Loader& pair = compiled.pair;
  std::vector<Diagnostic>& found = checked.diagnostics;
  CFindings templateFindings(compiled.templateSource, found);
  // A template that fails its stages ends the check here, before the reader is called for the
  // grammar.
  if (!TemplateStages(compiled.templateSource, pair, templateFindings)) return false;
  WarnIgnoredHeadText(templateFindings, pair.TemplateRecord().outline,
                      {"<tarv_version>", "<grammar_file>"});
  const std::string& grammarName = pair.Template().grammarFileName;
  std::string failure;
  std::optional<Source> grammar = ReadNamedGrammar(readGrammar, grammarName, failure);
  if (!grammar) {
    GrammarNotOpened(pair, templateFindings, grammarName, failure);
    return false;
  }
  // The source is moved into `compiled` before loading, so the stages and findings below work with
  // the one kept beside the loader, not with the local optional.
  compiled.grammarSource = std::move(*grammar);
  // Set before the grammar's stages run, so the caller has the grammar's source even when it then
  // fails to load.
  checked.grammar = compiled.grammarSource;
  CFindings grammarFindings(compiled.grammarSource, found);
  if (!GrammarStages(compiled.grammarSource, pair, grammarFindings)) return false;
  CGrammar_Checker::WarnAboutLists(grammarFindings, pair.GrammarRecord(), pair.Grammar());
  WarnIgnoredHeadText(grammarFindings, pair.GrammarRecord().outline, {"<tarv_version>"});
  CGeneration_Checker generation(pair.Grammar(), pair.GrammarRecord(), grammarFindings, limits);
  generation.CheckTemplate(pair.Template(), pair.TemplateRecord(), templateFindings);
  // This must follow the last use of the records: the warnings and the generation checks above
  // read them. ResolveTokens needs just the loaded template and grammar.
  pair.DropRecords();
  compiled.tokenTrees = CText_Generator::ResolveTokens(pair.Template(), pair.Grammar());
  return true;
}

std::vector<Diagnostic> CPair_Checker::CheckGrammar(const Source& grammarSource,
                                                    const Limits& limits) {
  std::vector<Diagnostic> found;
  // Only the grammar half of this loader is filled, so nothing below may ask it for a template.
  CPair_Loader pair;
  CFindings findings(grammarSource, found);
  if (GrammarStages(grammarSource, pair, findings)) {
    CGrammar_Checker::WarnAboutLists(findings, pair.GrammarRecord(), pair.Grammar());
    WarnIgnoredHeadText(findings, pair.GrammarRecord().outline, {"<tarv_version>"});
    CGeneration_Checker generation(pair.Grammar(), pair.GrammarRecord(), findings, limits);
    generation.CheckAllTokens();
  }
  Order(found, grammarSource.Name());
  return found;
}

// `alone` receives the findings for the grammar by itself, and each[i] those for templates[i]
// checked with it. Returns whether the grammar loaded. `loadDone` may be empty; otherwise it is
// called once, after the load and before the generation checks, so a caller can react early.
bool CPair_Checker::CheckGrammarWith(const Source& grammar, const std::vector<Source>& templates,
                                     const Limits& limits, std::vector<Diagnostic>& alone,
                                     std::vector<std::vector<Diagnostic>>& each, CPair_Loader& pair,
                                     const std::function<void(bool loaded)>& loadDone) {
  CFindings findings(grammar, alone);
  const bool loaded = GrammarStages(grammar, pair, findings);
  if (loadDone) loadDone(loaded);
  // Sized before the task below starts, so the task fills existing elements and the outer vector
  // does not change while it runs.
  each.assign(templates.size(), {});
  if (!loaded) {
    for (std::size_t i = 0; i < templates.size(); ++i) {
      // With no loaded grammar to share, each template gets a complete run of its own. The reader
      // ignores the name it is asked for and returns this grammar, so a template that passes its
      // own stages also reports why the grammar fails.
      each[i] = Run(
                    templates[i], [&](const std::string&) { return grammar; }, limits)
                    .diagnostics;
    }
    Order(alone, grammar.Name());
    return false;
  }
  // The warnings about the lists are the same in every check of this grammar: made once.
  std::vector<Diagnostic> listWarnings;
  CFindings lists(grammar, listWarnings);
  CGrammar_Checker::WarnAboutLists(lists, pair.GrammarRecord(), pair.Grammar());
  WarnIgnoredHeadText(lists, pair.GrammarRecord().outline, {"<tarv_version>"});
  // Copied rather than moved, because the same warnings are added to the templates' findings
  // later.
  alone.insert(alone.end(), listWarnings.begin(), listWarnings.end());
  // The checks only read the loaded grammar, each writing findings of its own: the
  // templates' run beside the grammar's own (tarv-lsp's keystroke on the 8 MB grammar of
  // bench/lsp-server: 246 -> 187 ms, on 1 MB 65 -> 50 ms).
  std::future<void> templateChecks = std::async(std::launch::async, [&] {
    // While the task runs it writes only to `each`, and the calling thread only to `alone`.
    // `listWarnings` is read here, so it must be complete before the task starts and stay
    // unchanged until it ends.
    CheckTemplatesWith(grammar, templates, limits, pair, listWarnings, each);
  });
  try {
    CGeneration_Checker(pair.Grammar(), pair.GrammarRecord(), findings, limits).CheckAllTokens();
  } catch (...) {
    // The task holds references to locals of this function, so it has to end before they go away.
    // Unlike get, wait does not rethrow an exception from the task, so the caller sees the one
    // caught here.
    templateChecks.wait();
    throw;
  }
  // Waits for the task and rethrows here whatever it threw, so `each` is complete when the
  // function returns true.
  templateChecks.get();
  Order(alone, grammar.Name());
  return true;
}

void CPair_Checker::CheckTemplatesWith(const Source& grammar, const std::vector<Source>& templates,
                                       const Limits& limits, const CPair_Loader& pair,
                                       const std::vector<Diagnostic>& listWarnings,
                                       std::vector<std::vector<Diagnostic>>& each) {
  for (std::size_t i = 0; i < templates.size(); ++i) {
    CPair_Loader own;  // the template's; the grammar stays loaded in `pair`
    CFindings templateFindings(templates[i], each[i]);
    // A template that fails its own stages gets no list warnings, just as Check returns before it
    // reads the grammar.
    if (TemplateStages(templates[i], own, templateFindings)) {
      WarnIgnoredHeadText(templateFindings, own.TemplateRecord().outline,
                          {"<tarv_version>", "<grammar_file>"});
      // Added ahead of the generation findings, in the same sequence as in Check. Order is stable,
      // so findings at the same place come out alike in both.
      each[i].insert(each[i].end(), listWarnings.begin(), listWarnings.end());
      CFindings grammarFindings(grammar, each[i]);
      CGeneration_Checker generation(pair.Grammar(), pair.GrammarRecord(), grammarFindings, limits);
      generation.CheckTemplate(own.Template(), own.TemplateRecord(), templateFindings);
    }
    Order(each[i], templates[i].Name());
  }
}

void CPair_Checker::GrammarNotOpened(const CPair_Loader& pair, CFindings& findings,
                                     const std::string& grammarName, const std::string& failure) {
  const auto [begin, end] =
      COutline_Checker::Element(pair.TemplateRecord().outline, "<grammar_file>", "</grammar_file>");
  const std::string message = "cannot open the grammar file " + failure;
  // Without text to point at, the error is for the file as a whole, and the name is set as its
  // subject afterwards.
  if (begin == kNone || end <= begin) {
    findings.AddFile(Severity::kError, "grammar-not-found", message).subject = grammarName;
    return;
  }
  findings.Add(Severity::kError, begin, end - 1, grammarName, "grammar-not-found", message);
  std::size_t first = 0;
  std::size_t last = grammarName.size();
  while (first < last && IsBlank(grammarName[first])) ++first;
  while (last > first && IsBlank(grammarName[last - 1])) --last;
  const std::string trimmed = grammarName.substr(first, last - first);
  // The hint is about blanks around the name, so a name that is all blanks or has none around it
  // needs no further look.
  if (trimmed.empty() || trimmed == grammarName) return;
  // The trimmed name is really tried, and the note is added only if that file opens.
  if (CInput_File::Read(trimmed).IsOpen()) {
    // The offsets in the name are shifted by the element's begin: for "\ng.txt\n" at 50, first is
    // 1 and last is 6, so the note covers 51 to 55. It comes right after its error, which keeps
    // the two together in Order.
    findings.Add(Severity::kNote, begin + first, begin + last - 1, trimmed, "grammar-not-found",
                 "the blanks and line ends around the name are part of it; \"" + trimmed +
                     "\" exists: write <grammar_file>" + trimmed + "</grammar_file>");
  }
}

void CPair_Checker::Order(std::vector<Diagnostic>& found, const std::string& firstFile) {
  // A finding and the notes after it move together.
  std::vector<std::pair<std::size_t, std::size_t>> groups;  // [first, end) of each
  for (std::size_t i = 0; i < found.size(); ++i) {
    // A note starts a group only when nothing comes before it; otherwise it extends the last one.
    // Error, note, note, warning gives the groups [0, 3) and [3, 4).
    if (found[i].severity != Severity::kNote || groups.empty()) {
      groups.emplace_back(i, i + 1);
    } else {
      groups.back().second = i + 1;
    }
  }
  const auto rank = [&](const Diagnostic& d) {
    // false sorts before true, so findings of `firstFile` lead. Those of other files follow,
    // compared by line and column alone.
    return std::make_tuple(d.file != firstFile, d.begin.line, d.begin.column);
  };
  // Sorting index pairs leaves `found` untouched while the ranks are read from it. Groups at the
  // same place keep the order in which they were added.
  std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
    return rank(found[a.first]) < rank(found[b.first]);
  });
  std::vector<Diagnostic> ordered;
  ordered.reserve(found.size());
  for (const auto& [first, end] : groups) {
    // Each index lies in exactly one group, so no finding is moved twice or lost.
    for (std::size_t i = first; i < end; ++i) ordered.push_back(std::move(found[i]));
  }
  found = std::move(ordered);
}

// Keeps the errors and two kinds of warning, each with the notes that follow it. From error, note,
// other warning, note, the first two remain.
std::vector<Diagnostic> CPair_Checker::ExplainingFailures(const std::vector<Diagnostic>& found) {
  std::vector<Diagnostic> kept;
  bool afterKept = false;
  for (const Diagnostic& diagnostic : found) {
    // A note leaves the flag as it is and so shares the fate of the finding before it; a note at
    // the very start is dropped.
    if (diagnostic.severity != Severity::kNote) {
      afterKept = diagnostic.severity == Severity::kError ||
                  diagnostic.check == "growing-recursion" || diagnostic.check == "large-expansion";
    }
    if (afterKept) kept.push_back(diagnostic);
  }
  return kept;
}

// Takes the list by value, so the errors can be moved out of it. Unlike ExplainingFailures it
// keeps no warnings: a warning ends the run of kept findings, and a note after an error stays with
// it.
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
