// SPDX-License-Identifier: MIT
#include "npm/engine/CPackage_Engine.h"

#include <new>
#include <utility>
#include <vector>

#include "tarv/COpen_Error.h"
#include "web/engine/CJson_Text.h"

namespace Tarv {

namespace {

// A finding names its file as the caller named it; an edit's text is its newText.
void AppendDiagnostic(std::string& out, const Diagnostic& diagnostic) {
  static const CJson_Text::CFinding_Form form{[](std::string& to, const std::string& file) {
                                                to += "\"file\":";
                                                CJson_Text::AppendString(to, file);
                                              },
                                              false, "newText"};
  CJson_Text::AppendDiagnostic(out, diagnostic, form);
}

void AppendDiagnostics(std::string& out, const std::vector<Diagnostic>& found) {
  out += '[';
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) out += ',';
    AppendDiagnostic(out, found[i]);
  }
  out += ']';
}

// The members tarv-gen's --trace writes for a record.
void AppendRecord(std::string& out, const TraceRecord& record) {
  out += "{\"begin\":";
  out += std::to_string(record.begin);
  CJson_Text::AppendMember(out, "end", record.end);
  out += ",\"token\":";
  CJson_Text::AppendString(out, record.token);
  // A record without an item has no item, line or column member, so a reader must treat the three
  // as optional together.
  if (record.item != TraceRecord::kNone) {
    CJson_Text::AppendMember(out, "item", record.item);
    CJson_Text::AppendMember(out, "line", record.place.line);
    CJson_Text::AppendMember(out, "column", record.place.column);
  }
  CJson_Text::AppendMember(out, "depth", record.depth);
  if (!record.named.empty()) {
    out += ",\"named\":";
    CJson_Text::AppendString(out, record.named);
  }
  if (record.repeats != TraceRecord::kNone)
    CJson_Text::AppendMember(out, "repeats", record.repeats);
  if (record.systematic) CJson_Text::AppendMember(out, "systematic", *record.systematic);
  // Only records at depth 0 say where in the template they come from.
  if (record.depth == 0) {
    CJson_Text::AppendMember(out, "template_line", record.templatePlace.line);
    CJson_Text::AppendMember(out, "template_column", record.templatePlace.column);
  }
  out += '}';
}

// The members tarv-gen's --usage writes for an item.
void AppendItemUsage(std::string& out, const ItemUsage& item) {
  out += "{\"token\":";
  CJson_Text::AppendString(out, item.token);
  CJson_Text::AppendMember(out, "item", item.item);
  CJson_Text::AppendMember(out, "line", item.place.line);
  CJson_Text::AppendMember(out, "column", item.place.column);
  CJson_Text::AppendMember(out, "count", item.count);
  out += '}';
}

// A file the caller could not read fails as tarv's own reading of it does: a cannot-open
// finding, which a grammar's reader turns into one at <grammar_file>.
Source ReadSource(const CPackage_Engine::CFile& file, const std::string& folder) {
  // An empty file is not a failure: only a reason in unread makes this throw.
  if (!file.unread.empty()) throw COpen_Error::Of(file.name, folder, file.unread);
  return Source::FromString(file.name, file.bytes);
}

}  // namespace

// Returns the number of the new program, or 0 when there is none. Programs and generators draw
// their numbers from one counter, so a number given to one is not given to the other.
std::uint32_t CPackage_Engine::Compile(const CRequest& request) {
  try {
    const Source tpl = ReadSource(request.templateFile, request.folder);
    std::string grammarName;
    const auto readGrammar = [&](const std::string& named) {
      CFile grammar = request.grammarFile;
      // The bytes come from the request either way. Only the name differs: the caller's own if it
      // named the grammar, otherwise the one the template gives.
      if (!request.grammarNamed) grammar.name = named;
      // Kept before the read, so the answer can name the grammar even when reading it fails.
      grammarName = grammar.name;
      return ReadSource(grammar, request.folder);
    };
    Checked checked = CheckAndCompile(tpl, readGrammar, request.limits);
    // Answered before the program is looked at, so findings that do not stop the compilation reach
    // the caller too.
    AnswerFindings(grammarName, checked.diagnostics);
    if (!checked.program) return 0;
    programs.emplace(++lastNumber, std::move(*checked.program));
    return lastNumber;
  } catch (const Error& error) {
    AnswerFindings("", error.Diagnostics());
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return 0;
}

// On true the answer is the bare file name, on false it is the JSON of the findings, so the caller
// must look at the result before reading it.
bool CPackage_Engine::GrammarFileName(const CFile& templateFile, const std::string& folder) {
  try {
    answer = Tarv::GrammarFileName(ReadSource(templateFile, folder));
    answerView = answer;
    return true;
  } catch (const Error& error) {
    AnswerFindings("", error.Diagnostics());
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return false;
}

std::uint32_t CPackage_Engine::NewGenerator(std::uint32_t program, std::uint32_t seed,
                                            const Limits& limits) {
  const auto found = programs.find(program);
  // An unknown number gives 0 and leaves the previous answer in place.
  if (found == programs.end()) return 0;
  try {
    generators.emplace(++lastNumber, std::make_unique<Generator>(found->second, seed, limits));
    return lastNumber;
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return 0;
}

// On true the view is the text itself. On false it holds findings, unless the generator's number
// is unknown, in which case the last answer stands.
bool CPackage_Engine::Text(std::uint32_t generator, std::uint32_t index) {
  const auto found = generators.find(generator);
  if (found == generators.end()) return false;
  try {
    // The view of the generator's working memory: the caller copies it out before the
    // next call, so the text is never copied twice.
    answerView = found->second->TextViewAt(index);
    return true;
  } catch (const Error& error) {
    AnswerFindings("", error.Diagnostics());
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return false;
}

// Answers with the text and, straight after it, the JSON of its records. The result is the text's
// length in bytes, which is where the caller splits the two: for "calm" it is 4 and the JSON
// starts at byte 4. An empty text gives 0, so failure is -1; a double holds both that and large
// sizes.
double CPackage_Engine::Trace(std::uint32_t generator, std::uint32_t index) {
  const auto found = generators.find(generator);
  if (found == generators.end()) return -1;
  try {
    const TracedText traced = found->second->TracedAt(index);
    answer = traced.text;
    answer += "{\"records\":[";
    for (std::size_t i = 0; i < traced.records.size(); ++i) {
      if (i > 0) answer += ',';
      AppendRecord(answer, traced.records[i]);
    }
    answer += "],\"complete\":";
    answer += traced.complete ? "true}" : "false}";
    // Set only when the string is complete, since appending can move its storage and leave an
    // earlier view dangling.
    answerView = answer;
    return static_cast<double>(traced.text.size());
  } catch (const Error& error) {
    AnswerFindings("", error.Diagnostics());
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return -1;
}

bool CPackage_Engine::Usage(std::uint32_t generator, std::uint32_t first, std::uint32_t count) {
  const auto found = generators.find(generator);
  if (found == generators.end()) return false;
  try {
    // Counting starts from the generator's position, so this must come first; it also means that
    // the call moves the generator.
    found->second->Seek(first);
    const Tarv::Usage usage = found->second->CountUsage(count);
    answer = "{\"items\":[";
    for (std::size_t i = 0; i < usage.items.size(); ++i) {
      if (i > 0) answer += ',';
      AppendItemUsage(answer, usage.items[i]);
    }
    answer += ']';
    CJson_Text::AppendMember(answer, "expansions", usage.expansions);
    CJson_Text::AppendMember(answer, "texts", usage.texts);
    // Texts that fail are counted inside a successful answer, with the findings of the first one
    // beside them, or an empty list if there were none.
    CJson_Text::AppendMember(answer, "failed", usage.failed);
    answer += ",\"firstFailure\":";
    AppendDiagnostics(answer, usage.firstFailure);
    answer += '}';
    answerView = answer;
    return true;
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return false;
}

// Replaces the answer with an object that holds both members even when they are empty. Callers
// that have no grammar to name pass "".
void CPackage_Engine::AnswerFindings(const std::string& grammarName,
                                     const std::vector<Diagnostic>& found) {
  answer = "{\"grammarName\":";
  CJson_Text::AppendString(answer, grammarName);
  answer += ",\"diagnostics\":";
  AppendDiagnostics(answer, found);
  answer += '}';
  answerView = answer;
}

// Out of memory, most likely: a finding, so that the caller gets a TarvError, not a dead
// module.
void CPackage_Engine::AnswerFailure(const std::exception& error) {
  Diagnostic diagnostic;
  // The cast to a pointer yields null for any other exception, which is then reported as internal.
  diagnostic.check = dynamic_cast<const std::bad_alloc*>(&error) ? "out-of-memory" : "internal";
  diagnostic.message = std::string("the engine stopped: ") + error.what();
  // Drops a half-built answer, which may be large after Trace or Usage, before more memory is
  // needed for the finding. clear alone would keep the storage; shrink_to_fit asks for its
  // release.
  answer.clear();
  answer.shrink_to_fit();
  AnswerFindings("", {diagnostic});
}

}  // namespace Tarv
