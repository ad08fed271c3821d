// SPDX-License-Identifier: MIT
// The functions the npm package's loader calls. It copies names and files into buffers from
// tarv_web_alloc (wasm_main.cpp), calls one of these, and reads the answer from
// tarv_package_answer and tarv_package_answer_size before its next call. Limits arrive as
// doubles, which hold every count the loader accepts.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "npm/engine/CPackage_Engine.h"

namespace {

Tarv::CPackage_Engine engine;

Tarv::CPackage_Engine::CFile File(const char* name, std::size_t nameSize, const char* bytes,
                                  std::size_t size, const char* unread, std::size_t unreadSize) {
  Tarv::CPackage_Engine::CFile file;
  file.name.assign(name, nameSize);
  file.bytes.assign(bytes, size);
  file.unread.assign(unread, unreadSize);
  return file;
}

Tarv::Limits MakeLimits(double maxTextBytes, double maxTokenExpansions, double maxPendingSegments) {
  Tarv::Limits limits;
  limits.maxTextBytes = static_cast<std::size_t>(maxTextBytes);
  limits.maxTokenExpansions = static_cast<std::uint64_t>(maxTokenExpansions);
  limits.maxPendingSegments = static_cast<std::size_t>(maxPendingSegments);
  return limits;
}

}  // namespace

extern "C" {

// Returns the program's number, 0 when the pair does not load. A file's `unread` is empty,
// or why it could not be read; `folder` is the one relative names are relative to.
EMSCRIPTEN_KEEPALIVE std::uint32_t tarv_package_compile(
    const char* tplName, std::size_t tplNameSize, const char* tpl, std::size_t tplSize,
    const char* tplUnread, std::size_t tplUnreadSize, const char* grammarName,
    std::size_t grammarNameSize, const char* grammar, std::size_t grammarSize,
    const char* grammarUnread, std::size_t grammarUnreadSize, const char* folder,
    std::size_t folderSize, int grammarNamed, double maxTextBytes, double maxTokenExpansions,
    double maxPendingSegments) {
  Tarv::CPackage_Engine::CRequest request;
  request.templateFile = File(tplName, tplNameSize, tpl, tplSize, tplUnread, tplUnreadSize);
  request.grammarFile =
      File(grammarName, grammarNameSize, grammar, grammarSize, grammarUnread, grammarUnreadSize);
  request.grammarNamed = grammarNamed != 0;
  request.folder.assign(folder, folderSize);
  request.limits = MakeLimits(maxTextBytes, maxTokenExpansions, maxPendingSegments);
  return engine.Compile(request);
}

EMSCRIPTEN_KEEPALIVE int tarv_package_grammar_file_name(
    const char* tplName, std::size_t tplNameSize, const char* tpl, std::size_t tplSize,
    const char* tplUnread, std::size_t tplUnreadSize, const char* folder, std::size_t folderSize) {
  return engine.GrammarFileName(File(tplName, tplNameSize, tpl, tplSize, tplUnread, tplUnreadSize),
                                std::string(folder, folderSize));
}

EMSCRIPTEN_KEEPALIVE std::uint32_t tarv_package_generator(std::uint32_t program, std::uint32_t seed,
                                                          double maxTextBytes,
                                                          double maxTokenExpansions,
                                                          double maxPendingSegments) {
  return engine.NewGenerator(program, seed,
                             MakeLimits(maxTextBytes, maxTokenExpansions, maxPendingSegments));
}

// 1 with the text as the answer, 0 with the findings.
EMSCRIPTEN_KEEPALIVE int tarv_package_text(std::uint32_t generator, std::uint32_t index) {
  return engine.Text(generator, index);
}

// The text's size, with the text and then its records as the answer; -1 with the findings.
EMSCRIPTEN_KEEPALIVE double tarv_package_trace(std::uint32_t generator, std::uint32_t index) {
  return engine.Trace(generator, index);
}

// 1 with the counts as the answer; 0 with the findings, or none for an unknown generator.
EMSCRIPTEN_KEEPALIVE int tarv_package_usage(std::uint32_t generator, std::uint32_t first,
                                            std::uint32_t count) {
  return engine.Usage(generator, first, count);
}

EMSCRIPTEN_KEEPALIVE void tarv_package_free_program(std::uint32_t program) {
  engine.FreeProgram(program);
}

EMSCRIPTEN_KEEPALIVE void tarv_package_free_generator(std::uint32_t generator) {
  engine.FreeGenerator(generator);
}

EMSCRIPTEN_KEEPALIVE const char* tarv_package_answer() { return engine.Answer().data(); }
EMSCRIPTEN_KEEPALIVE std::size_t tarv_package_answer_size() { return engine.Answer().size(); }
}
