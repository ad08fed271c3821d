// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lsp/CProtocol.h"
#include "lsp/CWorkspace.h"
#include "tarv/tarv.h"

namespace Tarv {

// The diagnostics of the open files: a template checked with the grammar it names, a
// grammar alone plus, once each, the grammar findings of every open template that names it.
// Changes only mark files; Run checks what they touch once, on the texts as they are then,
// so a burst of changes is checked once and no check of an older text is published.
class CChecks {
 public:
  using json = nlohmann::json;
  using Sender = std::function<void(const json&)>;

  CChecks(CWorkspace& files, const CProtocol& protocol, Sender send);

  void Changed(const std::string& path) { changed.insert(path); }
  void ChangedAll();
  bool Pending() const { return !changed.empty(); }
  // Checks what the changes touch and publishes it, unless `readWaitingInput`, called once
  // the checks are made, brings a change to one of the files: the check is then stale,
  // nothing of it is published, and the files are checked again at the next Run. `letGo`,
  // when given, is called once what the checks replace (the old findings and outlines) is
  // let go, before the loads: the program can hand that memory back to the system there.
  void Run(const std::function<void()>& readWaitingInput = nullptr,
           const std::function<void()>& letGo = nullptr);
  // Clears a closed file's diagnostics in the editor.
  void Closed(const std::string& path);
  // The findings last published for an open file, with their fixes; their `file` is empty,
  // since it is `path`.
  const std::vector<Diagnostic>& Findings(const std::string& path) const;
  // The fixes of the findings of params.range, as quick fixes.
  json CodeActions(const json& params) const;

 private:
  struct CTemplate_Check {
    std::vector<Diagnostic> findings;  // both files'
    std::string grammarPath;
    json notes = json::array();  // the server's own, about the template
  };
  std::set<std::string> Affected() const;
  void ReadGrammars(const std::set<std::string>& affected, const std::function<void()>& letGo);
  void AddNotes(const std::string& path, const CWorkspace::CGrammar_Place& place,
                const CDocument* grammarDocument, CTemplate_Check& check);
  const CTemplate_Check& CheckTemplate(const std::string& path);
  void PublishTemplate(const std::string& path);
  void PublishGrammar(const std::string& path);
  void Publish(const std::string& path, std::vector<Diagnostic> found, json extra);
  json DiagnosticOf(const CDocument& document, const Diagnostic& found) const;
  static Span SpanOf(const CDocument& document, const Diagnostic& found);
  json EditsOf(const Fix& fix) const;

  CWorkspace& workspace;
  const CProtocol& protocol;
  Sender send;
  std::set<std::string> changed;
  std::map<std::string, CTemplate_Check> templateChecks;           // of one Run
  std::map<std::string, std::vector<Diagnostic>> grammarFindings;  // ... alone
  std::vector<std::pair<std::string, GrammarReading>> readings;    // ... whose outline waits
  struct CPrepared {
    std::string path;
    std::vector<Diagnostic> findings;
    json message;
  };
  std::vector<CPrepared> preparedSends;  // ... until it is known not to be stale
  std::map<std::string, std::vector<Diagnostic>> published;
};

}  // namespace Tarv
