// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/CChecks.h"
#include "lsp/CProtocol.h"
#include "lsp/CWorkspace.h"

namespace Tarv {

// The answers about places: definition, references, rename, completion, hover, the outline
// and its folds. Each takes a request's parameters and gives its result.
class CNavigation {
 public:
  using json = nlohmann::json;
  // A request that cannot be answered as asked, with what to tell the user.
  struct Refused {
    std::string message;
  };

  CNavigation(CWorkspace& files, const CProtocol& protocol, const CChecks& checks);

  json Definition(const json& params);
  json References(const json& params);
  json PrepareRename(const json& params);
  json Rename(const json& params);
  json Completion(const json& params);
  json Hover(const json& params);
  json DocumentSymbols(const json& params);
  json FoldingRanges(const json& params);

 private:
  // What stands at a place: a grammar token, an alias of a template, the grammar's name.
  struct CTarget {
    enum class EKind : std::uint8_t { kNone, kToken, kAlias, kGrammarName };
    EKind kind = EKind::kNone;
    std::string grammarPath;   // kToken: the grammar; kGrammarName: the file it names
    std::string name;          // kToken, kAlias: the name, brackets included
    std::string templatePath;  // kAlias
    std::size_t binding = 0;   // kAlias: the use that binds it
    Span span;                 // the part that was hit, brackets included
    bool closing = false;      // the part is a closing name "</...>"
  };
  struct CPlace {
    std::string path;
    Span span;
    bool closing = false;
    bool heading = false;
  };

  const CDocument& OpenDocument(const std::string& path);
  CTarget TargetAt(const json& params);
  CTarget TargetInGrammar(const std::string& path, std::uint32_t offset);
  CTarget TargetInTemplate(const std::string& path, std::uint32_t offset);
  std::vector<CPlace> PlacesOf(const CTarget& target);
  json LocationsOf(const std::vector<CPlace>& places, bool withHeading);
  static Span NameInside(Span span, bool closing);
  std::string HoverText(const CTarget& target);
  std::string Samples(const std::string& grammarPath, const std::string& name);

  CWorkspace& workspace;
  const CProtocol& protocol;
  const CChecks& checks;
};

}  // namespace Tarv
