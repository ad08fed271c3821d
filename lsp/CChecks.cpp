// SPDX-License-Identifier: MIT
#include "lsp/CChecks.h"

#include <algorithm>
#include <unordered_set>

#include "tarv/diagnostic_format.h"

namespace Tarv {

namespace {

constexpr int kError = 1;
constexpr int kWarning = 2;
constexpr int kInformation = 3;
// An editor slows down under thousands of marks: warnings past these are counted, as
// tarv-lint counts them (errors are all shown).
constexpr std::size_t kMostWarnings = WarningLimit::kDefault;

int SeverityOf(Severity severity) {
  switch (severity) {
    case Severity::kError: return kError;
    case Severity::kWarning: return kWarning;
    case Severity::kNote: return kInformation;
  }
  return kError;
}

// What makes two findings the same one, as a key for a set.
std::string KeyOf(const Diagnostic& d) {
  return std::to_string(static_cast<int>(d.severity)) + ':' + std::to_string(d.begin.line) + ':' +
         std::to_string(d.begin.column) + ':' + std::to_string(d.end.line) + ':' +
         std::to_string(d.end.column) + ':' + d.check + ':' + d.message;
}

}  // namespace

CChecks::CChecks(CWorkspace& files, const CProtocol& used, Sender sender)
    : workspace(files), protocol(used), send(std::move(sender)) {}

void CChecks::ChangedAll() {
  for (const auto& [path, file] : workspace.OpenFiles()) changed.insert(path);
}

// The changed files, the open grammar of each changed template, and the open templates
// that name each changed grammar.
std::set<std::string> CChecks::Affected() const {
  std::set<std::string> affected;
  for (const std::string& path : changed) {
    const auto found = workspace.OpenFiles().find(path);
    if (found == workspace.OpenFiles().end()) continue;
    affected.insert(path);
    for (const auto& [other, file] : workspace.OpenFiles()) {
      if (other != path && file.kind != found->second.kind) affected.insert(other);
    }
  }
  return affected;
}

void CChecks::Run() {
  const std::set<std::string> affected = Affected();
  changed.clear();
  templateChecks.clear();
  for (const std::string& path : affected) {
    const CWorkspace::COpen_File* file = workspace.Find(path);
    if (file == nullptr) continue;
    if (file->kind == CDocument::EKind::kTemplate) PublishTemplate(path);
    if (file->kind == CDocument::EKind::kGrammar) PublishGrammar(path);
  }
  templateChecks.clear();
  // Once the diagnostics are out: the outlines that a broken text is later completed from.
  for (const std::string& path : affected) workspace.Remember(path);
}

const CChecks::CTemplate_Check& CChecks::CheckTemplate(const std::string& path) {
  const auto done = templateChecks.find(path);
  if (done != templateChecks.end()) return done->second;
  CTemplate_Check& check = templateChecks[path];
  const CWorkspace::COpen_File* file = workspace.Find(path);
  const CDocument& document = *file->document;
  std::optional<CWorkspace::CGrammar_Place> place;
  std::shared_ptr<const CDocument> grammarDocument;
  const GrammarReader reader = [&](const std::string& name) {
    place = workspace.GrammarOf(path, name);
    grammarDocument = workspace.Read(place->path);
    if (!grammarDocument) return Source::FromFile(place->path);  // throws the finding
    return CWorkspace::SourceOf(place->path, *grammarDocument);
  };
  check.findings = CheckAndCompile(CWorkspace::SourceOf(path, document), reader).diagnostics;
  if (!place) return check;
  check.grammarPath = place->path;
  const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
  const Span at = outline && outline->GrammarName() ? *outline->GrammarName() : Span{};
  const auto note = [&](const std::string& message) {
    check.notes.push_back({{"range", protocol.RangeOf(document, at)},
                           {"severity", kInformation},
                           {"source", "tarv"},
                           {"message", message}});
  };
  if (place->outsideWorkspaceFolder) {
    note("The grammar is opened from " + place->folder +
         ", the folder tarv would be run from (not the workspace folder).");
  }
  if (grammarDocument && workspace.Find(place->path) == nullptr && !grammarDocument->IsUtf8()) {
    note(place->path +
         " is not valid UTF-8: each byte that is not counts as one U+FFFD in "
         "positions.");
  }
  return check;
}

void CChecks::PublishTemplate(const std::string& path) {
  const CTemplate_Check& check = CheckTemplate(path);
  std::vector<Diagnostic> own;
  for (const Diagnostic& found : check.findings) {
    if (found.file == path) own.push_back(found);
  }
  Publish(path, own, check.notes);
}

void CChecks::PublishGrammar(const std::string& path) {
  const CWorkspace::COpen_File* file = workspace.Find(path);
  std::vector<Diagnostic> found = Tarv::CheckGrammar(CWorkspace::SourceOf(path, *file->document));
  std::unordered_set<std::string> known;
  for (const Diagnostic& finding : found) known.insert(KeyOf(finding));
  for (const auto& [other, otherFile] : workspace.OpenFiles()) {
    if (otherFile.kind != CDocument::EKind::kTemplate) continue;
    const CTemplate_Check& check = CheckTemplate(other);
    if (check.grammarPath != path) continue;
    for (const Diagnostic& finding : check.findings) {
      if (finding.file == path && known.insert(KeyOf(finding)).second) found.push_back(finding);
    }
  }
  Publish(path, found, json::array());
}

void CChecks::Publish(const std::string& path, const std::vector<Diagnostic>& found, json extra) {
  const CWorkspace::COpen_File* file = workspace.Find(path);
  json diagnostics = std::move(extra);
  std::size_t warnings = 0;
  std::size_t unshown = 0;
  bool shown = true;  // whether the finding that a note follows was shown
  for (const Diagnostic& finding : found) {
    if (finding.severity == Severity::kWarning) shown = ++warnings <= kMostWarnings;
    if (finding.severity == Severity::kError) shown = true;
    if (!shown) {
      unshown += finding.severity == Severity::kWarning ? 1 : 0;
      continue;
    }
    diagnostics.push_back(DiagnosticOf(*file->document, finding));
  }
  if (unshown > 0) {
    diagnostics.push_back(
        {{"range", protocol.RangeOf(*file->document, Span{})},
         {"severity", kInformation},
         {"source", "tarv"},
         {"message", std::to_string(unshown) + " more warnings are not shown here; tarv-lint "
                                               "--max-findings=0 shows them all"}});
  }
  published[path] = found;
  send(CProtocol::Notification(
      "textDocument/publishDiagnostics",
      {{"uri", CWorkspace::UriOf(path)}, {"diagnostics", std::move(diagnostics)}}));
}

// A finding's `end` is its last byte; the protocol's ranges end just past it.
Span CChecks::SpanOf(const CDocument& document, const Diagnostic& found) {
  Span span;
  if (found.begin.line != 0) {
    span.begin = document.OffsetOf(found.begin);
    span.end = found.end.line == 0 ? span.begin : document.OffsetOf(found.end) + 1;
    span.end = std::min<std::uint32_t>(std::max(span.end, span.begin),
                                       static_cast<std::uint32_t>(document.Text().size()));
  }
  return span;
}

CChecks::json CChecks::DiagnosticOf(const CDocument& document, const Diagnostic& found) const {
  json diagnostic = {{"range", protocol.RangeOf(document, SpanOf(document, found))},
                     {"severity", SeverityOf(found.severity)},
                     {"source", "tarv"},
                     {"message", found.message}};
  if (!found.check.empty()) diagnostic["code"] = found.check;
  return diagnostic;
}

void CChecks::Closed(const std::string& path) {
  published.erase(path);
  send(CProtocol::Notification("textDocument/publishDiagnostics",
                               {{"uri", CWorkspace::UriOf(path)}, {"diagnostics", json::array()}}));
}

const std::vector<Diagnostic>& CChecks::Findings(const std::string& path) const {
  static const std::vector<Diagnostic> kNone;
  const auto found = published.find(path);
  return found == published.end() ? kNone : found->second;
}

CChecks::json CChecks::CodeActions(const json& params) const {
  const std::string path = CProtocol::DocumentPath(params);
  const CWorkspace::COpen_File* file = workspace.Find(path);
  if (file == nullptr || !params.contains("range")) throw CProtocol::BadParams();
  const Span asked = protocol.SpanOf(*file->document, params["range"]);
  json actions = json::array();
  for (const Diagnostic& found : Findings(path)) {
    const Span span = SpanOf(*file->document, found);
    if (found.fixes.empty() || span.begin > asked.end || asked.begin > span.end) continue;
    for (const Fix& fix : found.fixes) {
      actions.push_back({{"title", fix.title},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({DiagnosticOf(*file->document, found)})},
                         {"edit", EditsOf(fix)}});
    }
  }
  return actions;
}

CChecks::json CChecks::EditsOf(const Fix& fix) const {
  json changes = json::object();
  for (const Edit& edit : fix.edits) {
    const std::shared_ptr<const CDocument> document = workspace.Read(edit.file);
    if (!document) continue;
    const Span span{document->OffsetOf(edit.begin), document->OffsetOf(edit.end)};
    changes[CWorkspace::UriOf(edit.file)].push_back(
        {{"range", protocol.RangeOf(*document, span)}, {"newText", edit.text}});
  }
  return json{{"changes", std::move(changes)}};
}

}  // namespace Tarv
