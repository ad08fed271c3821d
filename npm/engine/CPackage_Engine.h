// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarv/tarv.h"

namespace Tarv {

// The npm package's side of the library: programs and generators held under numbers that
// the JavaScript objects keep, since no C++ object can cross into JavaScript. Every call
// answers in `Answer()`: JSON for findings, or the bytes of a text.
class CPackage_Engine {
 public:
  struct CFile {
    std::string name;
    std::string bytes;
    // Why the caller could not read the file, worded as tarv words it ("No such file or
    // directory"); empty when `bytes` are the file's.
    std::string unread;
  };
  struct CRequest {
    CFile templateFile;
    CFile grammarFile;
    bool grammarNamed = false;  // false: the grammar goes by the name the template gives
    std::string folder;         // the one relative names of unread files are relative to
    Limits limits;
  };

  // Checks and compiles the pair in one reading. Returns the program's number, or 0 when
  // tarv would not load the pair; the answer is {"grammarName":N,"diagnostics":[...]}.
  std::uint32_t Compile(const CRequest& request);
  // The grammar file name that the template gives; false, with the findings as the answer,
  // when the template does not load.
  bool GrammarFileName(const CFile& templateFile, const std::string& folder);

  // A generator of the program's texts for `seed`; 0 for an unknown program.
  std::uint32_t NewGenerator(std::uint32_t program, std::uint32_t seed, const Limits& limits);
  // Text `index`; false when it fails, with the findings as the answer.
  bool Text(std::uint32_t generator, std::uint32_t index);
  // Text `index` and its trace: the answer is the text's bytes, then
  // {"records":[...],"complete":B} with tarv-gen's --trace members. Returns the text's size,
  // or -1 when it fails, with the findings as the answer.
  double Trace(std::uint32_t generator, std::uint32_t index);
  // The items chosen in texts first .. first + count - 1, as
  // {"items":[...],"expansions":N,"texts":N,"failed":N,"firstFailure":[...]}, the items with
  // tarv-gen's --usage members; false for an unknown generator or when memory runs out.
  bool Usage(std::uint32_t generator, std::uint32_t first, std::uint32_t count);

  void FreeProgram(std::uint32_t program) { programs.erase(program); }
  void FreeGenerator(std::uint32_t generator) { generators.erase(generator); }

  // The answer to the last call; a text's view lasts until its generator's next text.
  std::string_view Answer() const { return answerView; }

 private:
  void AnswerFindings(const std::string& grammarName, const std::vector<Diagnostic>& found);
  void AnswerFailure(const std::exception& error);

  std::unordered_map<std::uint32_t, Program> programs;
  std::unordered_map<std::uint32_t, std::unique_ptr<Generator>> generators;
  std::uint32_t lastNumber = 0;
  std::string answer;
  std::string_view answerView;
};

}  // namespace Tarv
