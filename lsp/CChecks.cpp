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
// A finding in a set, by what makes two findings the same one. The set only points at
// findings that outlive it: a grammar's may number tens of thousands, not worth copying.
struct CSame_Finding {
  const Diagnostic* finding;
  bool operator==(const CSame_Finding& other) const {
    const Diagnostic& a = *finding;
    const Diagnostic& b = *other.finding;
    return a.severity == b.severity && a.begin == b.begin && a.end == b.end && a.check == b.check &&
           a.message == b.message;
  }
};
struct CFinding_Hash {
  std::size_t operator()(const CSame_Finding& key) const {
    const Diagnostic& d = *key.finding;
    return std::hash<std::string>()(d.message) ^ (std::size_t{d.begin.line} << 20) ^
           d.begin.column ^ (std::size_t{d.end.line} << 40);
  }
};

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

void CChecks::Run(const std::function<void()>& readWaitingInput,
                  const std::function<void()>& letGo) {
  const std::set<std::string> affected = Affected();
  std::map<std::string, std::uint64_t> checkedGenerations;
  for (const std::string& path : affected) {
    checkedGenerations[path] = workspace.Find(path)->generation;
  }
  changed.clear();
  templateChecks.clear();
  grammarFindings.clear();
  // The findings of texts that have changed, or whose other file has, are not held beside
  // the new ones: a grammar's may number tens of thousands.
  for (const std::string& path : affected) published.erase(path);
  ReadGrammars(affected, letGo);
  for (const std::string& path : affected) {
    const CWorkspace::COpen_File* file = workspace.Find(path);
    if (file == nullptr) continue;
    if (file->kind == CDocument::EKind::kTemplate) PublishTemplate(path);
    if (file->kind == CDocument::EKind::kGrammar) PublishGrammar(path);
  }
  templateChecks.clear();
  grammarFindings.clear();
  // What came in while checking: a change to any of the files makes the check stale, and
  // it is dropped for a check of the newer texts.
  if (readWaitingInput) readWaitingInput();
  const bool stale =
      std::any_of(checkedGenerations.begin(), checkedGenerations.end(), [&](const auto& checked) {
        const CWorkspace::COpen_File* file = workspace.Find(checked.first);
        return file == nullptr || file->generation != checked.second;
      });
  for (CPrepared& prepared : preparedSends) {
    if (stale) continue;
    // Kept for hover and code actions, which know the file: its name is not kept once a
    // finding, since a grammar's findings may number tens of thousands.
    for (Diagnostic& finding : prepared.findings) std::string().swap(finding.file);
    published[prepared.path] = std::move(prepared.findings);
    send(prepared.message);
  }
  preparedSends.clear();
  if (stale) {
    for (const std::string& path : affected) {
      if (workspace.Find(path) != nullptr) changed.insert(path);
    }
  }
  // Once the diagnostics are out: the outlines of the same loads, and the others, which a
  // broken text is later completed from (the load let the old ones go); the load goes once
  // its outline is made. Of a stale check, only the outline of a load that passed is kept,
  // as the last one that loaded.
  for (auto& [path, reading] : readings) {
    if (stale && !reading.loaded) continue;
    GrammarOutline outline = reading.Outline();
    reading = GrammarReading();
    std::shared_ptr<const GrammarOutline> kept = CWorkspace::Kept(std::move(outline));
    if (stale) {
      workspace.KeepLastLoaded(path, std::move(kept));
    } else {
      workspace.Keep(path, std::move(kept));
    }
  }
  readings.clear();
  if (stale) return;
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
  if (place) AddNotes(path, *place, grammarDocument.get(), check);
  return check;
}

// The server's own notes about the grammar a template names: the folder it is opened from,
// and bytes of a file on disk that are not UTF-8.
void CChecks::AddNotes(const std::string& path, const CWorkspace::CGrammar_Place& place,
                       const CDocument* grammarDocument, CTemplate_Check& check) {
  check.grammarPath = place.path;
  const CDocument& document = *workspace.Find(path)->document;
  const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
  const Span at = outline && outline->GrammarName() ? *outline->GrammarName() : Span{};
  const auto note = [&](const std::string& message) {
    check.notes.push_back({{"range", protocol.RangeOf(document, at)},
                           {"severity", kInformation},
                           {"source", "tarv"},
                           {"message", message}});
  };
  if (place.outsideWorkspaceFolder) {
    note("The grammar is opened from " + place.folder +
         ", the folder tarv would be run from (not the workspace folder).");
  }
  if (grammarDocument != nullptr && workspace.Find(place.path) == nullptr &&
      !grammarDocument->IsUtf8()) {
    note(place.path +
         " is not valid UTF-8: each byte that is not counts as one U+FFFD in "
         "positions.");
  }
}

// Each open grammar that changes is loaded once for its own findings, its outline and the
// checks of the open templates that name it.
void CChecks::ReadGrammars(const std::set<std::string>& affected,
                           const std::function<void()>& letGo) {
  std::map<std::string, std::vector<std::string>> namedBy;
  for (const std::string& path : affected) {
    const CWorkspace::COpen_File* file = workspace.Find(path);
    if (file == nullptr || file->kind != CDocument::EKind::kGrammar) continue;
    namedBy[path];
    // The load makes the outline anew: the old one is not held beside it.
    workspace.ShrinkGrammarOutlines(path);
  }
  std::map<std::string, CWorkspace::CGrammar_Place> places;
  for (const auto& [path, file] : workspace.OpenFiles()) {
    if (file.kind != CDocument::EKind::kTemplate) continue;
    const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
    if (!outline || !outline->Loaded()) continue;
    CWorkspace::CGrammar_Place place = workspace.GrammarOf(path, outline->GrammarFileName());
    const auto grammar = namedBy.find(place.path);
    if (grammar == namedBy.end()) continue;
    grammar->second.push_back(path);
    places.emplace(path, std::move(place));
  }
  if (letGo) letGo();
  for (const auto& [grammarPath, templates] : namedBy) {
    std::vector<Source> sources;
    for (const std::string& path : templates) {
      sources.push_back(CWorkspace::SourceOf(path, *workspace.Find(path)->document));
    }
    // What is kept of the old text's names goes as soon as the new text loads.
    const std::string& path = grammarPath;
    const auto replaced = [&](bool loaded) {
      if (loaded) workspace.DropGrammarOutlines(path);
    };
    GrammarReading reading =
        ReadGrammarWith(CWorkspace::SourceOf(grammarPath, *workspace.Find(grammarPath)->document),
                        sources, {}, replaced);
    for (std::size_t i = 0; i < templates.size(); ++i) {
      CTemplate_Check& check = templateChecks[templates[i]];
      check.findings = std::move(reading.templates[i]);
      AddNotes(templates[i], places.at(templates[i]), nullptr, check);
    }
    grammarFindings[grammarPath] = std::move(reading.findings);
    readings.push_back({grammarPath, std::move(reading)});
  }
}

void CChecks::PublishTemplate(const std::string& path) {
  const CTemplate_Check& check = CheckTemplate(path);
  std::vector<Diagnostic> own;
  for (const Diagnostic& found : check.findings) {
    if (found.file == path) own.push_back(found);
  }
  Publish(path, std::move(own), check.notes);
}

void CChecks::PublishGrammar(const std::string& path) {
  const CWorkspace::COpen_File* file = workspace.Find(path);
  const auto read = grammarFindings.find(path);
  std::vector<Diagnostic> found =
      read != grammarFindings.end()
          ? std::move(read->second)
          : Tarv::CheckGrammar(CWorkspace::SourceOf(path, *file->document));
  // The templates' findings about this grammar are taken (the template's own are kept),
  // those not already among the grammar's own, each once. The grammar's may number tens of
  // thousands, and the templates' mostly repeat them: only the new ones are moved.
  std::vector<std::vector<Diagnostic>*> fromTemplates;
  for (const auto& [other, otherFile] : workspace.OpenFiles()) {
    if (otherFile.kind != CDocument::EKind::kTemplate) continue;
    CheckTemplate(other);
    CTemplate_Check& check = templateChecks.at(other);
    if (check.grammarPath == path) fromTemplates.push_back(&check.findings);
  }
  std::unordered_set<CSame_Finding, CFinding_Hash> known;
  known.reserve(found.size());
  for (const Diagnostic& finding : found) known.insert({&finding});
  std::size_t added = 0;
  std::vector<std::vector<std::uint8_t>> adds;
  for (std::vector<Diagnostic>* findings : fromTemplates) {
    std::vector<std::uint8_t>& add = adds.emplace_back(findings->size(), 0);
    for (std::size_t i = 0; i < findings->size(); ++i) {
      const Diagnostic& finding = (*findings)[i];
      if (finding.file == path && known.insert({&finding}).second) {
        add[i] = 1;
        ++added;
      }
    }
  }
  known.clear();  // it points into `found`, which grows next
  found.reserve(found.size() + added);
  for (std::size_t t = 0; t < fromTemplates.size(); ++t) {
    std::vector<Diagnostic>& findings = *fromTemplates[t];
    std::size_t kept = 0;  // the template's own stay, in their order
    for (std::size_t i = 0; i < findings.size(); ++i) {
      if (findings[i].file != path) {
        if (kept != i) findings[kept] = std::move(findings[i]);
        ++kept;
      } else if (adds[t][i] != 0) {
        found.push_back(std::move(findings[i]));
      }
    }
    findings.erase(findings.begin() + static_cast<std::ptrdiff_t>(kept), findings.end());
  }
  Publish(path, std::move(found), json::array());
}

void CChecks::Publish(const std::string& path, std::vector<Diagnostic> found, json extra) {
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
  preparedSends.push_back({path, std::move(found),
                           CProtocol::Notification("textDocument/publishDiagnostics",
                                                   {{"uri", CWorkspace::UriOf(path)},
                                                    {"diagnostics", std::move(diagnostics)}})});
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
