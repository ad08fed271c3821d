// SPDX-License-Identifier: MIT
// The functions the playground's worker calls. It copies the two files and the template's
// name into buffers from tarv_web_alloc, calls tarv_web_read and then tarv_web_run with them
// (or for an editor's question, tarv_web_complete or tarv_web_definition), and reads the
// answer from tarv_web_answer before the next call.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "web/engine/CWeb_Analysis.h"
#include "web/engine/CWeb_Engine.h"

namespace {
std::string answer;
Tarv::CWeb_Analysis analysis;  // keeps the last grammar that loaded, for completion

// An editor's question about the files: `inGrammar` says whether the cursor, at `line` and
// byte `column`, is in the grammar editor.
using Question = std::string (Tarv::CWeb_Analysis::*)(const Tarv::CWeb_Analysis::CRequest&);
std::size_t Ask(Question question, std::uint32_t inGrammar, const char* tpl, std::size_t tplSize,
                const char* grammar, std::size_t grammarSize, std::uint32_t line,
                std::uint32_t column) {
  Tarv::CWeb_Analysis::CRequest request;
  request.inGrammar = inGrammar != 0;
  request.templateBytes.assign(tpl, tplSize);
  request.grammarBytes.assign(grammar, grammarSize);
  request.line = line;
  request.column = column;
  answer = (analysis.*question)(request);
  return answer.size();
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* tarv_web_alloc(std::size_t size) {
  return static_cast<char*>(std::malloc(size == 0 ? 1 : size));
}

EMSCRIPTEN_KEEPALIVE void tarv_web_free(char* buffer) { std::free(buffer); }

// Reads the files of the run that follows with the same arguments.
EMSCRIPTEN_KEEPALIVE void tarv_web_read(const char* name, std::size_t nameSize, const char* tpl,
                                        std::size_t tplSize, const char* grammar,
                                        std::size_t grammarSize) {
  Tarv::CWeb_Engine::CRequest request;
  request.templateName.assign(name, nameSize);
  request.templateBytes.assign(tpl, tplSize);
  request.grammarBytes.assign(grammar, grammarSize);
  Tarv::CWeb_Engine::Read(request);
}

// Returns the answer's size in bytes.
EMSCRIPTEN_KEEPALIVE std::size_t tarv_web_run(const char* name, std::size_t nameSize,
                                              const char* tpl, std::size_t tplSize,
                                              const char* grammar, std::size_t grammarSize,
                                              std::uint32_t seed, std::uint32_t first,
                                              std::uint32_t count, std::uint32_t keptBytes,
                                              std::uint32_t traces, std::uint32_t usageTexts) {
  Tarv::CWeb_Engine::CRequest request;
  request.templateName.assign(name, nameSize);
  request.templateBytes.assign(tpl, tplSize);
  request.grammarBytes.assign(grammar, grammarSize);
  request.seed = seed;
  request.first = first;
  request.count = count;
  request.keptBytes = keptBytes;
  request.traces = traces != 0;
  request.usageTexts = usageTexts;
  answer = Tarv::CWeb_Engine::Run(request);
  return answer.size();
}

EMSCRIPTEN_KEEPALIVE std::size_t tarv_web_complete(std::uint32_t inGrammar, const char* tpl,
                                                   std::size_t tplSize, const char* grammar,
                                                   std::size_t grammarSize, std::uint32_t line,
                                                   std::uint32_t column) {
  return Ask(&Tarv::CWeb_Analysis::Complete, inGrammar, tpl, tplSize, grammar, grammarSize, line,
             column);
}

EMSCRIPTEN_KEEPALIVE std::size_t tarv_web_definition(std::uint32_t inGrammar, const char* tpl,
                                                     std::size_t tplSize, const char* grammar,
                                                     std::size_t grammarSize, std::uint32_t line,
                                                     std::uint32_t column) {
  return Ask(&Tarv::CWeb_Analysis::Definition, inGrammar, tpl, tplSize, grammar, grammarSize, line,
             column);
}

EMSCRIPTEN_KEEPALIVE const char* tarv_web_answer() { return answer.data(); }
}
