// SPDX-License-Identifier: MIT
#include "web/engine/CWeb_Analysis.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tarv/analysis.h"
#include "web/engine/CJson_Text.h"

namespace Tarv {

namespace {

// The byte offset of a line and byte column, held within the bytes.
std::uint32_t OffsetOf(std::string_view bytes, std::uint32_t line, std::uint32_t column) {
  std::size_t at = 0;
  for (std::uint32_t i = 1; i < line && at < bytes.size(); ++i) {
    const std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) return static_cast<std::uint32_t>(bytes.size());
    at = end + 1;
  }
  // On a last line without a line end, find gives npos, the largest value, and min turns it into
  // the size.
  const std::size_t lineEnd = std::min(bytes.find('\n', at), bytes.size());
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(at + (column > 0 ? column - 1 : 0), lineEnd));
}

void AppendPosition(std::string& out, std::string_view bytes, std::uint32_t offset,
                    const char* lineKey, const char* columnKey) {
  const std::string_view before = bytes.substr(0, std::min<std::size_t>(offset, bytes.size()));
  const std::size_t lines =
      static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart =
      before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  // Appended a piece at a time: g++ 12 at -O3 warns on chains of +.
  out += '"';
  out += lineKey;
  out += "\":";
  out += std::to_string(lines + 1);
  out += ",\"";
  out += columnKey;
  out += "\":";
  out += std::to_string(before.size() - lineStart + 1);
}

const char* KindName(Completion::EKind kind) {
  switch (kind) {
    case Completion::EKind::kToken: return "token";
    case Completion::EKind::kKeyword: return "keyword";
    case Completion::EKind::kTag: return "tag";
  }
  return "token";
}

// A token's first items may span lines; a completion list shows one line.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The bytes must be the ones the span was measured in, since lines and columns are counted from
// them. The span's end is exclusive, and so is the position written for it.
std::string Target(bool inGrammar, std::string_view bytes, Span span) {
  std::string out = "{\"target\":{\"editor\":";
  out += inGrammar ? "\"grammar\"," : "\"template\",";
  AppendPosition(out, bytes, span.begin, "line", "column");
  out += ',';
  AppendPosition(out, bytes, span.end, "endLine", "endColumn");
  return out + "}}\n";
}

// The section's heading wins over the token list; without one the first listing serves. An unknown
// name, or a token with neither, gives nullopt.
std::optional<Span> DefinitionOf(const GrammarOutline& grammar, std::string_view name) {
  const GrammarOutline::Token* token = grammar.Find(name);
  if (token == nullptr) return std::nullopt;
  if (token->heading) return token->heading;
  if (!token->listings.empty()) return token->listings.front();
  return std::nullopt;
}

}  // namespace

const GrammarOutline& CWeb_Analysis::Names(const std::string& grammarBytes) {
  // Typing in the template leaves the grammar as it was: one outline serves every key.
  if (!current || current->Bytes() != grammarBytes) {
    // The new outline becomes current even when it fails to load, so the same broken bytes are not
    // read again. Only a loaded one moves lastLoaded, which then shares the object.
    current = std::make_shared<const GrammarOutline>(
        GrammarOutline::Of(Source::FromString("", grammarBytes)));
    if (current->Loaded()) lastLoaded = current;
  }
  if (current->Loaded()) return *current;
  // Before any grammar has loaded there is nothing to fall back on, and the outline that failed is
  // returned.
  return lastLoaded ? *lastLoaded : *current;
}

std::string CWeb_Analysis::Complete(const CRequest& request) {
  const std::string& bytes = request.inGrammar ? request.grammarBytes : request.templateBytes;
  // The offset is taken in the bytes as typed, while the names may come from an older outline;
  // only names are used from it, so the two need not match.
  const std::uint32_t offset = OffsetOf(bytes, request.line, request.column);
  const GrammarOutline& grammar = Names(request.grammarBytes);
  bool cut = false;
  std::vector<Completion> found =
      request.inGrammar ? CompleteInGrammar(bytes, offset, grammar, kMostCompletions, cut)
                        : CompleteInTemplate(bytes, offset, &grammar, kMostCompletions, cut);
  // A name already closed after the cursor keeps its one ">".
  const bool closedAfter = offset < bytes.size() && bytes[offset] == '>';
  std::string out = "{";
  AppendPosition(out, bytes, CompletionStart(bytes, offset), "line", "column");
  out += cut ? ",\"cut\":true,\"items\":[" : ",\"cut\":false,\"items\":[";
  for (std::size_t i = 0; i < found.size(); ++i) {
    Completion& item = found[i];
    // With the cursor just before a ">", "noun>" is inserted as "noun", or the name would end in
    // two.
    if (closedAfter && !item.insert.empty() && item.insert.back() == '>') item.insert.pop_back();
    out += i == 0 ? "{\"label\":" : ",{\"label\":";
    CJson_Text::AppendString(out, item.label);
    out += ",\"insert\":";
    CJson_Text::AppendString(out, item.insert);
    out += ",\"kind\":\"";
    out += KindName(item.kind);
    out += "\",\"detail\":";
    CJson_Text::AppendString(out, OneLine(item.detail));
    out += '}';
  }
  return out + "]}\n";
}

std::string CWeb_Analysis::Definition(const CRequest& request) {
  // Called to bring current up to date; its result is dropped because it may be the outline of
  // older bytes, whose spans would give wrong lines in this request's grammar.
  Names(request.grammarBytes);
  const GrammarOutline& grammar = *current;
  if (request.inGrammar) {
    const std::uint32_t offset = OffsetOf(request.grammarBytes, request.line, request.column);
    const std::optional<GrammarOutline::Place> place = grammar.PlaceAt(offset);
    if (!place) return "{\"target\":null}\n";
    const std::optional<Span> span = DefinitionOf(grammar, grammar.Tokens()[place->token].name);
    return span ? Target(true, request.grammarBytes, *span) : "{\"target\":null}\n";
  }
  // Unlike the grammar's, the template's outline is built anew on each call.
  const TemplateOutline tpl = TemplateOutline::Of(Source::FromString("", request.templateBytes));
  const std::uint32_t offset = OffsetOf(request.templateBytes, request.line, request.column);
  const std::optional<std::size_t> index = tpl.UseAt(offset);
  if (!index) return "{\"target\":null}\n";
  const TemplateOutline::Use& use = tpl.Uses()[*index];
  switch (use.kind) {
    case TemplateOutline::EUse::kToken: {
      // The cursor is in the template but the span lies in the grammar, so Target gets the
      // grammar's bytes.
      const std::optional<Span> span = DefinitionOf(grammar, use.name);
      return span ? Target(true, request.grammarBytes, *span) : "{\"target\":null}\n";
    }
    case TemplateOutline::EUse::kAlias:
      // The binding is an index into the same list of uses, so the target stays in the template.
      return Target(false, request.templateBytes, tpl.Uses()[use.binding].span);
    // The name that binds an alias and a keyword lead nowhere, and get the null target below.
    case TemplateOutline::EUse::kBinding:
    case TemplateOutline::EUse::kKeyword: break;
  }
  return "{\"target\":null}\n";
}

}  // namespace Tarv
