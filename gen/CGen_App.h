// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>
#include <tarv/tarv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gen/CGen_Command_Line.h"

namespace Tarv {

class CFile_Watcher;

// One run of tarv-gen: reads the template and its grammar as tarv does, writes the texts
// asked for on standard output and everything else on standard error, and, with --watch,
// does it again after each save.
class CGen_App {
 public:
  // Exit statuses; scripts rely on them.
  static constexpr int kDone = 0;
  static constexpr int kInputFault = 1;  // the files fail to load, or a text fails
  static constexpr int kBadCommandLine = 2;
  static constexpr int kWriteFailed = 3;     // standard output took not every byte
  static constexpr int kOutOfResources = 4;  // memory ran out, or a thread could not start

  explicit CGen_App(CGen_Command_Line::CSettings runSettings);

  int Run();

 private:
  // The two files of one round, read and compiled, or the findings that stop them.
  struct CInputs {
    std::vector<Source> sources;  // the template, then its grammar when it was read
    std::string grammarFile;      // empty when the template names none that could be read
    std::optional<Program> program;
    std::vector<Diagnostic> findings;
  };

  CInputs Load() const;
  Source ReadTemplate() const;
  int GenerateAll(const CInputs& inputs);
  int GenerateStreamed(const CInputs& inputs, off_t point);
  // --usage: counts the items chosen in the texts asked for and writes one line an item.
  int CountUsage(const CInputs& inputs);
  int Watch();
  // Watches the files `inputs` was read from; true when a folder is watched anew, so that
  // the files must be read again. Throws CFile_Watcher::WatchFailed, after the findings.
  bool WatchInputs(CFile_Watcher& watcher, const CInputs& inputs) const;
  // The texts of `inputs`, or their findings; the status of GenerateAll, or kInputFault.
  int WriteRound(const CInputs& inputs);
  void Report(const CInputs& inputs, const std::vector<Diagnostic>& findings) const;

  CGen_Command_Line::CSettings settings;
  std::uint32_t seed;
};

}  // namespace Tarv
