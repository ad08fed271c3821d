// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tarv::Testing {

// A fresh, empty folder for one test, named after it and removed when the test ends, so
// that tests running in parallel never share files.
class CTest_Files {
 public:
  CTest_Files();
  ~CTest_Files();
  CTest_Files(const CTest_Files&) = delete;
  CTest_Files& operator=(const CTest_Files&) = delete;

  const std::filesystem::path& Dir() const { return dir; }
  // Full path of a file in the folder, as a byte string.
  std::string Path(const std::string& name) const;
  // Writes `bytes` to the named file in the folder and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Names that Tarv cannot open as files: missing, a folder, a name with a zero byte that
  // would cut it down to an existing file holding `existingBytes`, an empty name, and a
  // file too large for 32-bit offsets (sparse, so it costs no disk).
  std::vector<std::string> UnopenableNames(const std::string& existingBytes) const;
  // The whole file, byte for byte; empty when it cannot be read.
  static std::string Read(const std::string& path);

 private:
  std::filesystem::path dir;
};

// Runs the built tarv program in `dir` with `args`, standard input from /dev/null and
// standard output collected into `console`. Returns the exit status, or -1 when the
// program did not exit normally.
int RunTarv(const std::filesystem::path& dir, const std::vector<std::string>& args,
            std::string& console);

}  // namespace Tarv::Testing
