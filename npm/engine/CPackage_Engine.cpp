// SPDX-License-Identifier: MIT
#include "npm/engine/CPackage_Engine.h"

#include <new>
#include <utility>
#include <vector>

#include "tarv/COpen_Error.h"

namespace Tarv {

namespace {

// The JavaScript side decodes the answer as UTF-8 before JSON.parse, so only quotes,
// backslashes and control bytes need escapes.
void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

void AppendDiagnostic(std::string& out, const Diagnostic& diagnostic) {
  out += "{\"severity\":\"";
  out += SeverityName(diagnostic.severity);
  out += "\",\"file\":";
  AppendJsonString(out, diagnostic.file);
  out += ",\"line\":" + std::to_string(diagnostic.begin.line);
  out += ",\"column\":" + std::to_string(diagnostic.begin.column);
  out += ",\"endLine\":" + std::to_string(diagnostic.end.line);
  out += ",\"endColumn\":" + std::to_string(diagnostic.end.column);
  out += ",\"subject\":";
  AppendJsonString(out, diagnostic.subject);
  out += ",\"check\":";
  AppendJsonString(out, diagnostic.check);
  out += ",\"message\":";
  AppendJsonString(out, diagnostic.message);
  out += '}';
}

// A file the caller could not read fails as tarv's own reading of it does: a cannot-open
// finding, which a grammar's reader turns into one at <grammar_file>.
Source ReadSource(const CPackage_Engine::CFile& file, const std::string& folder) {
  if (!file.unread.empty()) throw COpen_Error::Of(file.name, folder, file.unread);
  return Source::FromString(file.name, file.bytes);
}

}  // namespace

std::uint32_t CPackage_Engine::Compile(const CRequest& request) {
  try {
    const Source tpl = ReadSource(request.templateFile, request.folder);
    std::string grammarName;
    const auto readGrammar = [&](const std::string& named) {
      CFile grammar = request.grammarFile;
      if (!request.grammarNamed) grammar.name = named;
      grammarName = grammar.name;
      return ReadSource(grammar, request.folder);
    };
    Checked checked = CheckAndCompile(tpl, readGrammar, request.limits);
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
  if (found == programs.end()) return 0;
  try {
    generators.emplace(++lastNumber, std::make_unique<Generator>(found->second, seed, limits));
    return lastNumber;
  } catch (const std::exception& error) {
    AnswerFailure(error);
  }
  return 0;
}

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

void CPackage_Engine::AnswerFindings(const std::string& grammarName,
                                     const std::vector<Diagnostic>& found) {
  answer = "{\"grammarName\":";
  AppendJsonString(answer, grammarName);
  answer += ",\"diagnostics\":[";
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (i > 0) answer += ',';
    AppendDiagnostic(answer, found[i]);
  }
  answer += "]}";
  answerView = answer;
}

// Out of memory, most likely: a finding, so that the caller gets a TarvError, not a dead
// module.
void CPackage_Engine::AnswerFailure(const std::exception& error) {
  Diagnostic diagnostic;
  diagnostic.check = dynamic_cast<const std::bad_alloc*>(&error) ? "out-of-memory" : "internal";
  diagnostic.message = std::string("the engine stopped: ") + error.what();
  answer.clear();
  answer.shrink_to_fit();
  AnswerFindings("", {diagnostic});
}

}  // namespace Tarv
