// SPDX-License-Identifier: MIT
#include "gen/CGen_App.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "gen/CDiagnostic_Printer.h"
#include "gen/CFd_Output.h"
#include "gen/CFile_Watcher.h"
#include "gen/CProgress.h"
#include "gen/CText_Pipeline.h"
#include "gen/CUsage_Format.h"

namespace Tarv {

namespace {

// The name diagnostics give a template read from standard input.
constexpr const char* kStandardInputName = "<stdin>";

void WriteError(const std::string& text) {
  CFd_Output err(STDERR_FILENO);
  // Standard error is the last resort: nothing is left to tell about a failure there.
  [[maybe_unused]] const bool written = err.Write(text);
}

// A larger pipe buffer lets the reader take more bytes per wake-up. Only a courtesy: on
// anything but a pipe, or past the system's limit, the call fails and nothing changes.
void WidenPipe(int fd) {
  constexpr int kPipeBytes = 1 << 20;
  [[maybe_unused]] const int ignored = ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
}

// True when both readings found the same files with the same bytes.
bool SameFiles(const std::vector<Source>& these, const std::vector<Source>& those) {
  const auto same = [](const Source& one, const Source& other) {
    return one.Name() == other.Name() && one.Bytes() == other.Bytes();
  };
  return std::equal(these.begin(), these.end(), those.begin(), those.end(), same);
}

CRecord_Format FormatOf(const CGen_Command_Line::CSettings& settings) {
  if (settings.trace) return CRecord_Format::TracedJsonLines();
  if (settings.jsonLines) return CRecord_Format::JsonLines();
  return settings.separator ? CRecord_Format::Separated(*settings.separator)
                            : CRecord_Format::Lines();
}

// Where standard output stands when a text written into it as it is made can be cut off
// again should it fail: the end of a regular file open for writing, not appended to (others
// may write to its end) and not also standard error, whose lines the cut would take; at its
// end, so that the cut takes nothing that was there. Not under a limit on file sizes, whose
// signal would end the run between a failed text's pieces and its cut. -1 otherwise.
off_t TakeBackPoint() {
  struct stat output {};
  struct stat errors {};
  struct rlimit fileSize {};
  if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0 || fileSize.rlim_cur != RLIM_INFINITY) return -1;
  if (::fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode)) return -1;
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0 || (flags & O_ACCMODE) == O_RDONLY) return -1;
  if (::fstat(STDERR_FILENO, &errors) == 0 && errors.st_dev == output.st_dev &&
      errors.st_ino == output.st_ino) {
    return -1;
  }
  const off_t point = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  return point == output.st_size ? point : -1;
}

bool TakeBackTo(off_t point) {
  return ::ftruncate(STDOUT_FILENO, point) == 0 && ::lseek(STDOUT_FILENO, point, SEEK_SET) == point;
}

}  // namespace

CGen_App::CGen_App(CGen_Command_Line::CSettings runSettings)
    : settings(std::move(runSettings)),
      seed(settings.seed ? *settings.seed : std::random_device()()) {}

int CGen_App::Run() {
  if (settings.printSeed) WriteError("tarv-gen: seed " + std::to_string(seed) + "\n");
  if (settings.watch) return Watch();
  const CInputs inputs = Load();
  if (!inputs.program) {
    Report(inputs, inputs.findings);
    return kInputFault;
  }
  return GenerateAll(inputs);
}

Source CGen_App::ReadTemplate() const {
  if (settings.templateFile == "-") return Source::FromDescriptor(kStandardInputName, STDIN_FILENO);
  return Source::FromFile(settings.templateFile);
}

CGen_App::CInputs CGen_App::Load() const {
  CInputs inputs;
  try {
    inputs.sources.push_back(ReadTemplate());
  } catch (const Error& error) {
    inputs.findings = error.Diagnostics();
    return inputs;
  }
  // One reading of each file gives the program and, should it fail, every finding as
  // tarv-lint gives them.
  const auto readGrammar = [&](const std::string& name) {
    inputs.grammarFile = name;
    return ReadGrammarFile(name);
  };
  Checked checked = CheckAndCompile(inputs.sources[0], readGrammar, settings.limits);
  if (checked.grammar) inputs.sources.push_back(std::move(*checked.grammar));
  inputs.program = std::move(checked.program);
  inputs.findings = std::move(checked.diagnostics);
  return inputs;
}

int CGen_App::GenerateAll(const CInputs& inputs) {
  if (settings.usage) return CountUsage(inputs);
  if (settings.count == 1 && !settings.trace && !settings.jsonLines) {
    const off_t point = TakeBackPoint();
    if (point >= 0) return GenerateStreamed(inputs, point);
  }
  WidenPipe(STDOUT_FILENO);
  CText_Pipeline pipeline(*inputs.program, settings.limits, FormatOf(settings), settings.jobs);
  pipeline.OnUnstartedThreads([](unsigned unstarted, unsigned wanted) {
    WriteError("tarv-gen: warning: " + std::to_string(unstarted) + " of " + std::to_string(wanted) +
               " threads could not start; the texts are made by the " +
               std::to_string(wanted - unstarted) + " that did\n");
  });
  CFd_Output out(STDOUT_FILENO);
  // Texts on the same terminal would be torn apart by the redrawn line.
  CProgress progress(settings.count, !settings.watch && ::isatty(STDERR_FILENO) == 1 &&
                                         ::isatty(STDOUT_FILENO) != 1);
  std::uint64_t done = 0;
  bool writeFailed = false;
  const auto sink = [&](std::string_view records, std::uint32_t texts) {
    if (!out.Write(records)) {
      writeFailed = true;
      return false;
    }
    done += texts;
    progress.Update(done);
    return true;
  };
  const auto failure = pipeline.Run({seed, settings.first, settings.count}, sink);
  progress.Erase();
  if (writeFailed) {
    WriteError(std::string("tarv-gen: error: cannot write the texts: ") +
               std::strerror(out.ErrorNumber()) + "\n");
    return kWriteFailed;
  }
  if (failure) {
    Report(inputs, failure->diagnostics);
    return kInputFault;
  }
  return kDone;
}

// One text written as it is made, so that it is never whole in memory and its bytes go out
// while they are in the cache (one 100 MB text: 354 -> 269 ms, 108.8 -> 10.1 MiB at the
// peak), then its trailer. A text that fails is cut off the file again, which then holds
// what it held before, as when a text is written only once it is made.
int CGen_App::GenerateStreamed(const CInputs& inputs, off_t point) {
  CFd_Output out(STDOUT_FILENO);
  CProgress progress(1, !settings.watch && ::isatty(STDERR_FILENO) == 1);
  bool writeFailed = false;
  bool written = false;  // some of the text went to the file
  std::string last;      // the text's last byte, which decides its trailer
  const auto put = [&](std::string_view piece) {
    written = true;
    writeFailed = writeFailed || !out.Write(piece);
    last.assign(1, piece.back());
  };
  try {
    const Generator generator(*inputs.program, seed, settings.limits);
    generator.StreamTextAt(settings.first, put);
  } catch (const Error& error) {
    const int cutFailed = written && !TakeBackTo(point) ? errno : 0;
    Report(inputs, error.Diagnostics());
    if (cutFailed == 0) return kInputFault;
    WriteError(std::string("tarv-gen: error: cannot cut the failed text off the output: ") +
               std::strerror(cutFailed) + "\n");
    return kWriteFailed;
  } catch (...) {
    if (written) TakeBackTo(point);
    throw;
  }
  writeFailed = writeFailed || !out.Write(*FormatOf(settings).Trailer(last));
  progress.Update(1);
  progress.Erase();
  if (writeFailed) {
    WriteError(std::string("tarv-gen: error: cannot write the texts: ") +
               std::strerror(out.ErrorNumber()) + "\n");
    return kWriteFailed;
  }
  return kDone;
}

int CGen_App::CountUsage(const CInputs& inputs) {
  Generator generator(*inputs.program, seed, settings.limits);
  generator.Seek(settings.first);
  const Usage usage = generator.CountUsage(settings.count);
  CFd_Output out(STDOUT_FILENO);
  if (!out.Write(settings.jsonLines ? CUsage_Format::JsonLines(usage)
                                    : CUsage_Format::Table(usage, inputs.grammarFile))) {
    WriteError(std::string("tarv-gen: error: cannot write the counts: ") +
               std::strerror(out.ErrorNumber()) + "\n");
    return kWriteFailed;
  }
  if (usage.failed == 0) return kDone;
  Report(inputs, usage.firstFailure);
  WriteError("tarv-gen: " + std::to_string(usage.failed) + " of " + std::to_string(usage.texts) +
             " texts failed to generate; the items they chose before failing are counted\n");
  return kInputFault;
}

int CGen_App::Watch() try {
  CFile_Watcher watcher;
  std::vector<Source> written;  // the files whose texts or findings were written last
  bool saved = true;
  for (;;) {
    const CInputs inputs = Load();
    // A folder watched anew, as all are in the first round, may have changed before its
    // watch began, unseen.
    if (WatchInputs(watcher, inputs)) continue;
    // Changes that were lost are made up for by a reading, which needs writing only when
    // it differs; a save is written whatever it holds, as the user asked.
    if (saved || !SameFiles(inputs.sources, written)) {
      if (WriteRound(inputs) == kWriteFailed) return kWriteFailed;
      written = inputs.sources;
    }
    saved = watcher.WaitForChange() == CFile_Watcher::EChange::kSaved;
  }
} catch (const CFile_Watcher::WatchFailed& failed) {
  WriteError(std::string("tarv-gen: error: cannot watch the files: ") +
             std::strerror(failed.ErrorNumber()) + "\n");
  return kInputFault;
}

bool CGen_App::WatchInputs(CFile_Watcher& watcher, const CInputs& inputs) const {
  std::vector<std::string> files{settings.templateFile};
  if (!inputs.grammarFile.empty()) files.push_back(inputs.grammarFile);
  // The findings are written even when the watch cannot start.
  try {
    return watcher.Watch(files);
  } catch (const CFile_Watcher::WatchFailed&) {
    if (!inputs.program) Report(inputs, inputs.findings);
    throw;
  }
}

int CGen_App::WriteRound(const CInputs& inputs) {
  if (inputs.program) return GenerateAll(inputs);
  Report(inputs, inputs.findings);
  return kInputFault;
}

void CGen_App::Report(const CInputs& inputs, const std::vector<Diagnostic>& findings) const {
  CDiagnostic_Printer printer(CColor_Choice::ForDescriptor(settings.color, STDERR_FILENO));
  for (const Source& source : inputs.sources) printer.AddSource(source);
  WriteError(printer.Format(findings));
}

}  // namespace Tarv
