// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarv/analysis.h"

namespace Tarv {

// What the playground's editors ask of the library's analysis (tarv/analysis.h) where the
// cursor stands: the token names to complete after "<", and where a token is defined. The
// page runs it in WebAssembly, in a worker, as it does CWeb_Engine.
//
// Places are lines and byte columns from 1, as findings give them; an end is exclusive.
// Complete answers one line of JSON:
//   {"line":4,"column":9,"cut":false,"items":[{"label":"noun","insert":"noun>",
//    "kind":"token","detail":"cat | dog"}]}
// where line and column say where the typed name begins (what "insert" replaces, up to
// the cursor). Definition answers {"target":null} or
//   {"target":{"editor":"grammar","line":7,"column":1,"endLine":7,"endColumn":7}}
// the section's opening name of the token under the cursor (its listing when it has no
// section), or for an alias, the compound token that binds it.
// While the grammar does not load (as while a name is being typed), its token names are
// those of the last grammar that loaded: the object keeps its outline.
class CWeb_Analysis {
 public:
  struct CRequest {
    bool inGrammar = false;  // which editor the cursor is in
    std::string templateBytes;
    std::string grammarBytes;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
  };
  // The candidates offered at most: a grammar may have tens of thousands of tokens.
  static constexpr std::size_t kMostCompletions = 200;

  std::string Complete(const CRequest& request);
  std::string Definition(const CRequest& request);

 private:
  // The grammar's outline, or the last loaded one when the grammar does not load.
  const GrammarOutline& Names(const std::string& grammarBytes);

  std::shared_ptr<const GrammarOutline> current;
  std::shared_ptr<const GrammarOutline> lastLoaded;
};

}  // namespace Tarv
