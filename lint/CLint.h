// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tarv/diagnostic_format.h"
#include "tarv/tarv.h"

namespace Tarv {

// tarv-lint: checks templates (with the grammar each names) and grammars, and writes the
// findings as compilers do, as JSON or as SARIF.
class CLint {
 public:
  enum EStatus : int { kClean = 0, kFindings = 1, kUsage = 2, kWriteFailed = 3, kOutOfMemory = 4 };

  // Runs one command line. Findings go to `err` (text) or `out` (JSON, SARIF); `in` is read
  // for "-".
  // Throws std::bad_alloc when memory runs out.
  static int Run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

 private:
  struct COptions {
    std::vector<std::string> files;
    bool json = false;
    bool sarif = false;
    bool werror = false;
    bool color = false;
    std::size_t maxFindings = WarningLimit::kDefault;  // warnings shown per file; 0: all
  };

  // The findings for one named file: a template with its grammar, or a grammar alone.
  // `texts` keeps each file read, for the lines the findings show.
  static std::vector<Diagnostic> CheckFile(const std::string& name, std::FILE* in,
                                           std::map<std::string, Source>& texts);
  static bool WriteText(const std::vector<Diagnostic>& found,
                        const std::map<std::string, Source>& texts, const COptions& options,
                        std::FILE* err);
  static bool WriteJson(const std::vector<Diagnostic>& found, std::FILE* out);
  static bool WriteSarif(const std::vector<Diagnostic>& found,
                         const std::map<std::string, Source>& texts, std::FILE* out);
};

}  // namespace Tarv
