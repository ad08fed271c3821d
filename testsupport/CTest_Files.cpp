// SPDX-License-Identifier: MIT
#include "testsupport/CTest_Files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

// Gives each test a folder of its own under the system's temporary directory, reads and writes
// files there byte for byte, and runs the built program in a given folder. RunTarv sends the
// console output to a file, waits for the program to end, then reads that file back and deletes
// it.
extern char** environ;

namespace Tarv::Testing {

namespace {

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info == nullptr ? "no_test" : std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    // Parameterized tests have "/" in their names, which would split the folder name into several
    // levels.
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

CTest_Files::CTest_Files()
    : dir(std::filesystem::temp_directory_path() / "tarv_tests" /
          (std::to_string(getpid()) + "." + CurrentTestName())) {
  // Clears what an earlier process with the same id and test name may have left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
}

CTest_Files::~CTest_Files() {
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::string CTest_Files::Path(const std::string& name) const { return (dir / name).string(); }

std::string CTest_Files::Write(const std::string& name, const std::string& bytes) const {
  const std::string path = Path(name);
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

std::vector<std::string> CTest_Files::UnopenableNames(const std::string& existingBytes) const {
  const std::string existing = Write("real", existingBytes);
  const std::string huge = Write("huge", "");
  // 1 << 31 is 2147483648 bytes; the wide type keeps the shift from overflowing an int.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 31);
  // The explicit length 3 keeps the zero byte, at which a plain C string would end.
  return {Path("missing.txt"), dir.string(), existing + std::string("\0.x", 3), std::string(),
          huge};
}

std::string CTest_Files::Read(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

int RunTarv(const std::filesystem::path& dir, const std::vector<std::string>& args,
            std::string& console) {
  std::vector<std::string> words{TARV_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::filesystem::path consoleFile = dir / ".console";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order added, and the program inherits this working folder.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself; `console` is left untouched in this case.
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  console = CTest_Files::Read(consoleFile.string());
  std::filesystem::remove(consoleFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace Tarv::Testing
