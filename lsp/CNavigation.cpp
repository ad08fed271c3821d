// SPDX-License-Identifier: MIT
#include "lsp/CNavigation.h"

#include <algorithm>
#include <map>

namespace Tarv {

namespace {

// Hover's sample texts: tokens of seeds 0, 1 and 2, each cut to its first bytes, made
// under bounds small enough to answer at once.
constexpr std::uint32_t kSampleSeeds = 3;
// This also cuts the grammar items that hover lists. The "…" that Cut adds comes on top of it.
constexpr std::size_t kSampleBytes = 200;
constexpr std::size_t kHoverItems = CWorkspace::kItemsKept;
// Completion offers at most this many names, those that begin with what is typed.
constexpr std::size_t kMostCompletions = 200;
// Fields not set here keep the defaults of Limits. Samples gives the same limits to the check and
// to each generator.
Limits SampleLimits() {
  Limits limits;
  limits.maxTextBytes = 64 * 1024;
  limits.maxTokenExpansions = 100'000;
  limits.maxPendingSegments = 64 * 1024;
  return limits;
}

// LSP's kinds of completion items and symbols.
constexpr int kCompletionVariable = 6;
constexpr int kCompletionProperty = 10;
constexpr int kCompletionKeyword = 14;
constexpr int kSymbolFile = 1;
constexpr int kSymbolNamespace = 3;
constexpr int kSymbolFunction = 12;

// The first `count` bytes of `text`, not cutting a UTF-8 character, and "…" when cut.
std::string Cut(const std::string& text, std::size_t count) {
  // Past this line the text is longer than `count`, so text[end] below is inside it. With a count
  // of 2, "aéb" has the second byte of "é" at index 2; the loop steps back to its first byte at
  // index 1, and the result is "a…".
  if (text.size() <= count) return text;
  std::size_t end = count;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

// A line break would end the Markdown list item or code span the text is put in. Each break byte
// becomes one space, so "\r\n" gives two and the length stays the same.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

}  // namespace

// CLsp_Server declares its workspace, protocol and checks before its navigation, so all three are
// built before this constructor gets them and are destroyed after it.
CNavigation::CNavigation(CWorkspace& files, const CProtocol& used, const CChecks& found)
    : workspace(files), protocol(used), checks(found) {}

// Throws instead of returning null. Once this has returned for a path, the callers use
// workspace.Find(path) without testing it again.
const CDocument& CNavigation::OpenDocument(const std::string& path) {
  const CWorkspace::COpen_File* file = workspace.Find(path);
  if (file == nullptr) throw Refused{"The document is not open: " + path};
  return *file->document;
}

// The shared first step of definition, references, rename and hover: it turns a cursor position
// into the thing named there. A target left empty means that nothing there can be navigated to,
// and each caller gives its own answer to that.
CNavigation::CTarget CNavigation::TargetAt(const json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  const CDocument& document = OpenDocument(path);
  if (!params.contains("position")) throw CProtocol::BadParams();
  const std::uint32_t offset = protocol.OffsetOf(document, params["position"]);
  switch (workspace.Find(path)->kind) {
    case CDocument::EKind::kGrammar: return TargetInGrammar(path, offset);
    case CDocument::EKind::kTemplate: return TargetInTemplate(path, offset);
    case CDocument::EKind::kOther: break;
  }
  return {};
}

// A listing, a heading, a closing name and a use all lead to the same token, so a request may
// start from any of them.
CNavigation::CTarget CNavigation::TargetInGrammar(const std::string& path, std::uint32_t offset) {
  const std::shared_ptr<const GrammarOutline> outline = workspace.GrammarAt(path);
  if (!outline) return {};
  const std::optional<GrammarOutline::Place> place = outline->PlaceAt(offset);
  if (!place) return {};
  CTarget target;
  target.kind = CTarget::EKind::kToken;
  target.grammarPath = path;
  // The name comes from the token and not from the text under the cursor, so a cursor on "</noun>"
  // still gives the name that Find knows. `closing` records that the span has the extra slash,
  // which NameInside needs.
  target.name = outline->Tokens()[place->token].name;
  target.span = place->span;
  target.closing = place->part == GrammarOutline::EPart::kClosing;
  return target;
}

CNavigation::CTarget CNavigation::TargetInTemplate(const std::string& path, std::uint32_t offset) {
  const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
  if (!outline) return {};
  CTarget target;
  // The grammar's file name is tried first, as it is not among the uses that UseAt searches below.
  if (outline->GrammarName() && outline->GrammarName()->Touches(offset)) {
    target.kind = CTarget::EKind::kGrammarName;
    target.grammarPath = workspace.GrammarOf(path, outline->GrammarFileName()).path;
    target.span = *outline->GrammarName();
    return target;
  }
  const std::optional<std::size_t> index = outline->UseAt(offset);
  if (!index) return {};
  const TemplateOutline::Use& use = outline->Uses()[*index];
  // Set before the kind is known; the keyword case returns a fresh empty target, so neither value
  // gets out for a keyword.
  target.name = use.name;
  target.span = use.span;
  switch (use.kind) {
    case TemplateOutline::EUse::kToken:
      target.kind = CTarget::EKind::kToken;
      // The token is tied to its grammar's path, not to this template, so that PlacesOf can also
      // find it in the grammar and in other templates.
      target.grammarPath = workspace.GrammarOf(path, outline->GrammarFileName()).path;
      break;
    case TemplateOutline::EUse::kBinding:
    case TemplateOutline::EUse::kAlias:
      target.kind = CTarget::EKind::kAlias;
      target.templatePath = path;
      // Both kinds end at the index of the binding. If the binding is use 4 and the cursor is on
      // use 7, whose `binding` is 4, or on use 4 itself, the target holds 4 either way.
      target.binding = use.kind == TemplateOutline::EUse::kAlias ? use.binding : *index;
      break;
    case TemplateOutline::EUse::kKeyword: return {};
  }
  return target;
}

// Every place that names the target: a token's listing, heading, closing name and uses in
// its grammar and in the templates that name that grammar; an alias's binding and uses.
std::vector<CNavigation::CPlace> CNavigation::PlacesOf(const CTarget& target) {
  std::vector<CPlace> places;
  if (target.kind == CTarget::EKind::kAlias) {
    const std::shared_ptr<const TemplateOutline> outline =
        workspace.TemplateAt(target.templatePath);
    // An alias belongs to one template, so no other file is searched.
    for (std::size_t use : outline->AliasFamily(target.binding)) {
      places.push_back({target.templatePath, outline->Uses()[use].span});
    }
    return places;
  }
  if (target.kind != CTarget::EKind::kToken) return places;
  // When the grammar has no outline, the templates below are still searched by the token's name.
  if (const std::shared_ptr<const GrammarOutline> grammar =
          workspace.GrammarAt(target.grammarPath)) {
    if (const GrammarOutline::Token* token = grammar->Find(target.name)) {
      for (const Span& span : token->listings) places.push_back({target.grammarPath, span});
      // The last two values are `closing` and `heading`. The first makes NameInside skip "</"
      // instead of "<"; the second lets LocationsOf leave the heading out.
      if (token->heading) places.push_back({target.grammarPath, *token->heading, false, true});
      if (token->closing) places.push_back({target.grammarPath, *token->closing, true});
      for (const Span& span : token->uses) places.push_back({target.grammarPath, span});
    }
  }
  for (const std::string& path : workspace.TemplatesNaming(target.grammarPath)) {
    const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
    if (!outline) continue;  // gone from disk since the walk
    for (const TemplateOutline::Use& use : outline->Uses()) {
      // An alias spelt the same is not matched, because its uses have another kind.
      if (use.kind == TemplateOutline::EUse::kToken && use.name == target.name) {
        places.push_back({path, use.span});
      }
    }
  }
  return places;
}

// Without `withHeading` only the heading is left out; the token list's entries and the closing
// name stay, as they count as references here.
CNavigation::json CNavigation::LocationsOf(const std::vector<CPlace>& places, bool withHeading) {
  json locations = json::array();
  std::map<std::string, std::shared_ptr<const CDocument>> documents;
  for (const CPlace& place : places) {
    if (place.heading && !withHeading) continue;
    // A document is needed to turn byte offsets into the editor's positions. The map keeps it for
    // the file's other places, so a file with many uses is not read for each one.
    auto& document = documents[place.path];
    if (!document) document = workspace.Read(place.path);
    if (document) locations.push_back(protocol.LocationOf(place.path, *document, place.span));
  }
  return locations;
}

// Takes the brackets off a name's span. "<noun>" at 0 to 6 gives 1 to 5, and "</noun>" at 0 to 7
// with `closing` gives 2 to 6. A span too short to hold its brackets is returned whole, which also
// keeps the unsigned subtraction from giving an end before the beginning.
Span CNavigation::NameInside(Span span, bool closing) {
  const std::uint32_t skip = closing ? 2 : 1;
  if (span.end - span.begin < skip + 1) return span;
  return Span{span.begin + skip, span.end - 1};
}

CNavigation::json CNavigation::Definition(const json& params) {
  const CTarget target = TargetAt(params);
  switch (target.kind) {
    case CTarget::EKind::kGrammarName: {
      const std::shared_ptr<const CDocument> grammar = workspace.Read(target.grammarPath);
      if (!grammar) return nullptr;
      // The name stands for the whole file, so the answer is an empty range at its start.
      return protocol.LocationOf(target.grammarPath, *grammar, Span{0, 0});
    }
    case CTarget::EKind::kAlias: {
      const std::shared_ptr<const TemplateOutline> outline =
          workspace.TemplateAt(target.templatePath);
      return protocol.LocationOf(target.templatePath, OpenDocument(target.templatePath),
                                 outline->Uses()[target.binding].span);
    }
    case CTarget::EKind::kToken: {
      const std::shared_ptr<const GrammarOutline> grammar = workspace.GrammarAt(target.grammarPath);
      const GrammarOutline::Token* token = grammar ? grammar->Find(target.name) : nullptr;
      // The heading, where the token's items are, is preferred. A token that is listed but has no
      // section leads to its first listing, and one that is merely used has no definition.
      if (token == nullptr || (!token->heading && token->listings.empty())) return nullptr;
      const std::shared_ptr<const CDocument> document = workspace.Read(target.grammarPath);
      return protocol.LocationOf(target.grammarPath, *document,
                                 token->heading ? *token->heading : token->listings.front());
    }
    case CTarget::EKind::kNone: break;
  }
  return nullptr;
}

CNavigation::json CNavigation::References(const json& params) {
  const CTarget target = TargetAt(params);
  // The heading counts as the declaration. A request without a usable context gets it too.
  bool withHeading = true;
  if (params.contains("context") && params["context"].is_object()) {
    withHeading = params["context"].value("includeDeclaration", true);
  }
  return LocationsOf(PlacesOf(target), withHeading);
}

CNavigation::json CNavigation::PrepareRename(const json& params) {
  const CTarget target = TargetAt(params);
  // Null tells the editor that nothing here can be renamed. The test must accept the same kinds as
  // the one in Rename, or the editor would offer a rename that is then refused.
  if (target.kind != CTarget::EKind::kToken && target.kind != CTarget::EKind::kAlias) {
    return nullptr;
  }
  const std::string path = CProtocol::DocumentPath(params);
  const CDocument& document = OpenDocument(path);
  // The range and the placeholder leave out the brackets, since Rename expects the new name
  // without them.
  const Span inside = NameInside(target.span, target.closing);
  return json{{"range", protocol.RangeOf(document, inside)},
              {"placeholder", document.Text().substr(inside.begin, inside.end - inside.begin)}};
}

// Changes no document itself: it answers with the edits for the editor to apply. All refusals come
// before the first edit is built, so a refused rename yields no partial result.
CNavigation::json CNavigation::Rename(const json& params) {
  const CTarget target = TargetAt(params);
  if (target.kind != CTarget::EKind::kToken && target.kind != CTarget::EKind::kAlias) {
    throw Refused{"There is no token or alias here to rename."};
  }
  const std::string newName = CProtocol::StringAt(params, "newName");
  // Outlines keep names with their brackets, while the editor sends the bare name: "noun" must
  // become "<noun>" before it is compared.
  const std::string bracketed = "<" + newName + ">";
  // Renaming to the same name is answered with no edits, before the name can be refused.
  if (bracketed == target.name) return json{{"changes", json::object()}};
  // A new alias name is also judged against the grammar, so for an alias the path is worked out
  // from the grammar its template names.
  const std::string grammarPath =
      target.kind == CTarget::EKind::kToken
          ? target.grammarPath
          : workspace
                .GrammarOf(target.templatePath,
                           workspace.TemplateAt(target.templatePath)->GrammarFileName())
                .path;
  std::shared_ptr<const GrammarOutline> grammar = workspace.GrammarAt(grammarPath);
  // RenameRefusal takes a grammar by reference, so one without an outline is replaced by the
  // outline of an empty text. The new name is then still judged, with no tokens to collide with.
  if (!grammar)
    grammar =
        std::make_shared<const GrammarOutline>(GrammarOutline::Of(Source::FromString({}, {})));
  // An alias can collide only with aliases of its own template. A token's new name reaches every
  // template that names the grammar, so an alias bound in one of them is enough to set this.
  bool aliasBound = false;
  if (target.kind == CTarget::EKind::kAlias) {
    aliasBound = workspace.TemplateAt(target.templatePath)->BindsAlias(bracketed);
  } else {
    for (const std::string& path : workspace.TemplatesNaming(grammarPath)) {
      const std::shared_ptr<const TemplateOutline> outline = workspace.TemplateAt(path);
      aliasBound = aliasBound || (outline && outline->BindsAlias(bracketed));
    }
  }
  if (const std::optional<std::string> refusal = RenameRefusal(newName, *grammar, aliasBound)) {
    throw Refused{*refusal};
  }
  json changes = json::object();
  std::map<std::string, std::shared_ptr<const CDocument>> documents;
  for (const CPlace& place : PlacesOf(target)) {
    auto& document = documents[place.path];
    if (!document) document = workspace.Read(place.path);
    if (!document) continue;
    // The first push_back for a file turns the new null entry into an array. Only the part between
    // the brackets is replaced, so "<noun>" and "</noun>" both take the same bare `newText`, and
    // the slash stays.
    changes[CWorkspace::UriOf(place.path)].push_back(
        {{"range", protocol.RangeOf(*document, NameInside(place.span, place.closing))},
         {"newText", newName}});
  }
  return json{{"changes", std::move(changes)}};
}

// While a name is being typed the text is often not well formed, so the names come from the
// grammar last loaded and not from an outline of the present text. The open document gives just
// the text around the cursor.
CNavigation::json CNavigation::Completion(const json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  const CDocument& document = OpenDocument(path);
  if (!params.contains("position")) throw CProtocol::BadParams();
  const std::uint32_t offset = protocol.OffsetOf(document, params["position"]);
  std::vector<Tarv::Completion> found;
  bool cut = false;
  const CDocument::EKind kind = workspace.Find(path)->kind;
  if (kind == CDocument::EKind::kGrammar) {
    if (const auto names = workspace.LastLoadedGrammar(path)) {
      found = CompleteInGrammar(document.Text(), offset, *names, kMostCompletions, cut);
    }
  } else if (kind == CDocument::EKind::kTemplate) {
    const std::string grammarName = workspace.LastGrammarName(path);
    std::shared_ptr<const GrammarOutline> grammar;
    // Without a grammar name, or without a loaded grammar for it, `grammar` stays null and
    // CompleteInTemplate is called all the same.
    if (!grammarName.empty()) {
      grammar = workspace.LastLoadedGrammar(workspace.GrammarOf(path, grammarName).path);
    }
    found = CompleteInTemplate(document.Text(), offset, grammar.get(), kMostCompletions, cut);
  }
  // The edit replaces what is already typed of the name, up to the cursor; inserting at the cursor
  // would double those letters.
  const Span replaced{CompletionStart(document.Text(), offset), offset};
  const bool closedAfter = offset < document.Text().size() && document.Text()[offset] == '>';
  json items = json::array();
  for (Tarv::Completion& item : found) {
    // Editors often add the closing bracket themselves. With the cursor before the ">" of "<no>",
    // an insert of "<noun>" is shortened to "<noun", and the ">" already there closes it.
    if (closedAfter && !item.insert.empty() && item.insert.back() == '>') item.insert.pop_back();
    const int itemKind = item.kind == Completion::EKind::kToken     ? kCompletionVariable
                         : item.kind == Completion::EKind::kKeyword ? kCompletionKeyword
                                                                    : kCompletionProperty;
    json entry = {
        {"label", item.label},
        {"kind", itemKind},
        {"filterText", item.label},
        {"textEdit", {{"range", protocol.RangeOf(document, replaced)}, {"newText", item.insert}}}};
    if (!item.detail.empty()) entry["detail"] = OneLine(item.detail);
    items.push_back(std::move(entry));
  }
  // Incomplete when cut: the editor asks again as more of the name is typed.
  return json{{"isIncomplete", cut}, {"items", std::move(items)}};
}

CNavigation::json CNavigation::Hover(const json& params) {
  const CTarget target = TargetAt(params);
  if (target.kind != CTarget::EKind::kToken && target.kind != CTarget::EKind::kAlias) {
    return nullptr;
  }
  const std::string path = CProtocol::DocumentPath(params);
  // The range covers the whole span with its brackets, unlike the one in PrepareRename: it marks
  // what the hover is about and is not edited.
  return json{{"contents", {{"kind", "markdown"}, {"value", HoverText(target)}}},
              {"range", protocol.RangeOf(OpenDocument(path), target.span)}};
}

std::string CNavigation::HoverText(const CTarget& target) {
  if (target.kind == CTarget::EKind::kAlias) {
    const std::shared_ptr<const TemplateOutline> outline =
        workspace.TemplateAt(target.templatePath);
    const CDocument& document = OpenDocument(target.templatePath);
    const Span bound = outline->Uses()[target.binding].span;
    return "`" + target.name + "`: an alias, bound on line " +
           std::to_string(document.PositionAt(bound.begin, protocol.Encoding()).line + 1) +
           " by its compound token.";
  }
  const std::shared_ptr<const GrammarOutline> grammar = workspace.GrammarAt(target.grammarPath);
  const GrammarOutline::Token* token = grammar ? grammar->Find(target.name) : nullptr;
  // The token list decides: a token that has a section but no listing gets this answer too.
  if (token == nullptr || token->listings.empty()) {
    return "`" + target.name + "`: not in the grammar's token list.";
  }
  std::string text = "`" + target.name + "`: " + std::to_string(token->items.size()) +
                     (token->items.size() == 1 ? " item" : " items") +
                     (grammar->CanRecurse(*token) ? ", can recurse" : ", does not recurse") +
                     ".\n\n";
  for (const std::string& item : grammar->FirstItems(*token, kHoverItems)) {
    // The item is cut before its breaks are replaced, so a very long item is not gone through to
    // its end.
    text += "- `" + OneLine(Cut(item, kSampleBytes)) + "`\n";
  }
  // Findings about other tokens of the grammar are passed over, and so are notes.
  for (const Diagnostic& found : checks.Findings(target.grammarPath)) {
    if (found.subject == target.name && found.severity != Severity::kNote) {
      text += std::string(found.severity == Severity::kError ? "\nError: " : "\nWarning: ") +
              found.message + " [" + found.check + "]\n";
    }
  }
  return text + Samples(target.grammarPath, target.name);
}

std::string CNavigation::Samples(const std::string& grammarPath, const std::string& name) {
  const std::shared_ptr<const CDocument> grammar = workspace.Read(grammarPath);
  if (!grammar) return {};
  // A template made in memory whose body is just the token, so that the generated text is one
  // expansion of it. The grammar is handed to CheckAndCompile beside it, and "g" only fills the
  // head's field.
  const Source tpl = Source::FromString(
      "sample.tpl",
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file>"
      "</head><body>" +
          name + "</body></template>");
  const Limits limits = SampleLimits();
  // Compiled once for all the seeds. When there is no program, each of the three lines gives the
  // same reason: the first finding, or a fixed text when there is none.
  const Checked checked = CheckAndCompile(tpl, CWorkspace::SourceOf(grammarPath, *grammar), limits);
  std::string text = "\nSamples (seeds 0, 1, 2):\n";
  for (std::uint32_t seed = 0; seed < kSampleSeeds; ++seed) {
    std::string line;
    if (!checked.program) {
      line = "fails: " + (checked.diagnostics.empty() ? std::string("the pair does not load")
                                                      : checked.diagnostics.front().message);
    } else {
      // Each seed has its own generator and its own try, so a seed that fails costs only its line
      // and the others still show their text.
      try {
        line = OneLine(Cut(Generator(*checked.program, seed, limits).Next(), kSampleBytes));
        // The backticks go on after the cut, which could otherwise take the closing one away.
        line.insert(line.begin(), '`');
        line.push_back('`');
      } catch (const Error& error) {
        // The first finding says that the text failed; the next one, when there is one, why.
        const std::vector<Diagnostic>& why = error.Diagnostics();
        line = "fails: " + (why.empty()       ? std::string(error.what())
                            : why.size() == 1 ? why.front().message
                                              : why[1].message);
      }
    }
    text += std::to_string(seed) + ". " + line + "\n";
  }
  return text;
}

CNavigation::json CNavigation::DocumentSymbols(const json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  const CDocument& document = OpenDocument(path);
  json symbols = json::array();
  // The protocol wants the selection range to lie inside the full range. A token's section is
  // given with its heading as the selection; the other symbols use one span for both.
  const auto add = [&](const std::string& name, int kind, Span range, Span selection) {
    symbols.push_back({{"name", name},
                       {"kind", kind},
                       {"range", protocol.RangeOf(document, range)},
                       {"selectionRange", protocol.RangeOf(document, selection)}});
  };
  if (workspace.Find(path)->kind == CDocument::EKind::kGrammar) {
    const std::shared_ptr<const GrammarOutline> grammar = workspace.GrammarAt(path);
    if (grammar->TokenList())
      add("tokenlist", kSymbolNamespace, *grammar->TokenList(), *grammar->TokenList());
    for (const GrammarOutline::Token& token : grammar->Tokens()) {
      // Tokens that are listed or used but have no section are left out. A section is taken to
      // imply a heading, which is read here without a test of its own.
      if (const std::optional<Span> section = grammar->Section(token)) {
        add(token.name, kSymbolFunction, *section, *token.heading);
      }
    }
  } else if (workspace.Find(path)->kind == CDocument::EKind::kTemplate) {
    const std::shared_ptr<const TemplateOutline> tpl = workspace.TemplateAt(path);
    if (tpl->GrammarName())
      add("grammar_file", kSymbolFile, *tpl->GrammarName(), *tpl->GrammarName());
    if (tpl->Body()) add("body", kSymbolNamespace, *tpl->Body(), *tpl->Body());
  }
  return symbols;
}

CNavigation::json CNavigation::FoldingRanges(const json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  const CDocument& document = OpenDocument(path);
  json folds = json::array();
  const auto add = [&](Span span) {
    const std::uint32_t first = document.PositionAt(span.begin, protocol.Encoding()).line;
    const std::uint32_t last = document.PositionAt(span.end, protocol.Encoding()).line;
    if (last > first)
      folds.push_back({{"startLine", first}, {"endLine", last}, {"kind", "region"}});
  };
  if (workspace.Find(path)->kind == CDocument::EKind::kGrammar) {
    const std::shared_ptr<const GrammarOutline> grammar = workspace.GrammarAt(path);
    if (grammar->TokenList()) add(*grammar->TokenList());
    for (const GrammarOutline::Token& token : grammar->Tokens()) {
      if (const std::optional<Span> section = grammar->Section(token)) add(*section);
    }
  } else if (workspace.Find(path)->kind == CDocument::EKind::kTemplate) {
    const std::shared_ptr<const TemplateOutline> tpl = workspace.TemplateAt(path);
    if (tpl->Body()) add(*tpl->Body());
  }
  return folds;
}

}  // namespace Tarv
