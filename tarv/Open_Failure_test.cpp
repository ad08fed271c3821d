// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tarv/tarv.h"
#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using Testing::CTest_Files;

// A file that cannot be read, made in the test's folder, and the reason every caller gives.
struct CCase {
  // Relative to the test's folder unless it begins with a slash; Tried tells the two apart by that
  // first character.
  std::string name;
  std::string reason;
};

// Makes the four cases that need something on disk; the missing name and the two absolute paths
// need nothing made. The ASSERT leaves only this helper, so a failed mkfifo is recorded while the
// calling test goes on.
void MakeUnreadable(const CTest_Files& files) {
  std::filesystem::create_directory(files.Path("folder"));
  // Nothing ever opens the pipe for writing, so a reader that opened it in the ordinary blocking
  // way would hang here instead of failing.
  ASSERT_EQ(::mkfifo(files.Path("pipe").c_str(), 0600), 0);
  // 2^31 bytes is the smallest size the reason "2 GiB or more" covers. The file is only stretched
  // to that size, so the test writes no data.
  std::filesystem::resize_file(files.Write("huge.tpl", ""), std::uintmax_t{1} << 31);
  ::chmod(files.Write("locked.tpl", "<template>").c_str(), 0);
}

const CCase kCases[] = {
    {"missing.tpl", "No such file or directory"},
    {"folder", "Is a directory"},
    {"locked.tpl", "Permission denied"},
    {"pipe", "it is a FIFO (a named pipe), not a regular file"},
    {"/dev/null", "it is a device, not a regular file"},
    {"huge.tpl", "it holds 2 GiB or more, more than Tarv reads"},
    // States size 0 and still gives bytes, as a file that grows while read does.
    {"/proc/self/status", "it gave more bytes than the size it stated (it grew while read)"},
};

// For "folder" in /tmp/x this gives "folder" in quotes, then (relative to the current folder,
// /tmp/x). The name must not be empty, since front() needs a first character.
std::string Tried(const std::string& name, const std::string& folder) {
  const std::string quoted = "\"" + name + "\"";
  if (name.front() == '/') return quoted;
  return quoted + " (relative to the current folder, " + folder + ")";
}

// Root reads a file whatever its mode.
bool Skipped(const CCase& c) { return c.name == "locked.tpl" && ::geteuid() == 0; }

// The first line a companion writes on standard error for `args`, run in the folder.
std::string FirstErrorLine(const CTest_Files& files, const std::string& program,
                           const std::string& args) {
  // The child process gets the folder as its own, so this process's current folder plays no part.
  Testing::CTarv_Process run(files.Dir());
  // The order of the redirections matters: standard error first takes over the captured output,
  // then standard output is dropped. The other way round both would be lost. The arguments reach
  // the shell as they stand, so callers quote them; exec makes the exit status the program's own.
  run.Program("/bin/sh").Args({"-c", "exec '" + program + "' " + args + " 2>&1 >/dev/null"});
  run.Run();
  EXPECT_EQ(run.Status(), 1) << program << " " << args;
  // Without a line end find gives npos, and substr then returns the whole output.
  return run.Console().substr(0, run.Console().find('\n'));
}

// Runs the library in the folder, as the programs are.
class CIn_Folder {
 public:
  // The old folder is read before the body changes it. The current folder belongs to the whole
  // process, so no other thread may depend on it while this object lives.
  explicit CIn_Folder(const std::filesystem::path& folder)
      : before(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CIn_Folder() { std::filesystem::current_path(before); }
  // A copy would put the old folder back at its own end, perhaps while the original still needs
  // the new one.
  CIn_Folder(const CIn_Folder&) = delete;
  CIn_Folder& operator=(const CIn_Folder&) = delete;

 private:
  std::filesystem::path before;
};

// A source that is read after all gives "read", which matches no expected line, so a missing error
// fails the comparison.
std::string LibraryLine(const std::string& name) {
  try {
    Source::FromFile(name);
  } catch (const Error& error) {
    EXPECT_EQ(error.Diagnostics().size(), 1U) << name;
    // Not what(), which a zero byte in the name would cut short.
    return ToString(error.Diagnostics().front());
  }
  return "read";
}

TEST(OpenFailureTest, ATemplateThatCannotBeReadIsNamedWithItsFolderAndReason) {
  const CTest_Files files;
  MakeUnreadable(files);
  // The current folder is reported with symbolic links resolved, so the expected text must be
  // resolved too.
  const std::string folder = std::filesystem::canonical(files.Dir()).string();
  for (const CCase& c : kCases) {
    if (Skipped(c)) continue;
    const std::string line = c.name + ": error: cannot open " + Tried(c.name, folder) + ": " +
                             c.reason + " [cannot-open]";
    {
      // The inner block puts the old folder back before the companions are started.
      const CIn_Folder in(files.Dir());
      EXPECT_EQ(LibraryLine(c.name), line);
    }
    EXPECT_EQ(FirstErrorLine(files, TARV_LINT, "'" + c.name + "'"), line);
    EXPECT_EQ(FirstErrorLine(files, TARV_GEN, "'" + c.name + "'"), line);
  }
}

TEST(OpenFailureTest, AGrammarThatCannotBeReadIsFoundAtItsGrammarFileElement) {
  const CTest_Files files;
  MakeUnreadable(files);
  const std::string folder = std::filesystem::canonical(files.Dir()).string();
  for (const CCase& c : kCases) {
    if (Skipped(c)) continue;
    files.Write("t.tpl", "<template>\n<head>\n<tarv_version>1</tarv_version>\n<grammar_file>" +
                             c.name + "</grammar_file>\n</head>\n<body>x</body>\n</template>\n");
    const std::string message =
        "cannot open the grammar file " + Tried(c.name, folder) + ": " + c.reason;
    {
      const CIn_Folder in(files.Dir());
      const std::vector<Diagnostic> found = CheckTemplate(Source::FromFile("t.tpl"));
      ASSERT_FALSE(found.empty()) << c.name;
      EXPECT_EQ(found.front().message, message);
      EXPECT_EQ(found.front().check, "grammar-not-found") << c.name;
    }
    // <grammar_file> takes 14 columns, so the name after it starts at column 15.
    const std::string line = "t.tpl:4:15: error: " + message + " [grammar-not-found]";
    EXPECT_EQ(FirstErrorLine(files, TARV_LINT, "t.tpl"), line);
    EXPECT_EQ(FirstErrorLine(files, TARV_GEN, "t.tpl"), line);
  }
}

// Names that no command line can give, only a host.
TEST(OpenFailureTest, ANameNoFileCanHaveIsRefusedAsSuch) {
  EXPECT_EQ(LibraryLine(""), ": error: cannot open \"\": the name is empty [cannot-open]");
  // The length is given because a plain literal would end at the zero byte: 13 bytes of path, the
  // zero and 4 of ".tpl" make 18.
  EXPECT_EQ(LibraryLine(std::string("/etc/hostname\0.tpl", 18)),
            std::string("/etc/hostname\0.tpl", 18) + ": error: cannot open \"" +
                std::string("/etc/hostname\0.tpl", 18) +
                "\": the name holds a zero byte [cannot-open]");
  EXPECT_EQ(LibraryLine("/no/such\nname"),
            "/no/such\nname: error: cannot open \"/no/such\\nname\": No such file or directory "
            "[cannot-open]")
      << "a line end in the name is shown as \\n";
}

// A host's own reader is quoted as the reason.
TEST(OpenFailureTest, AHostsReaderGivesItsOwnReason) {
  const Source tpl = Source::FromString(
      "t.tpl",
      "<template><head><tarv_version>1</tarv_version><grammar_file>g</grammar_file></head>"
      "<body>x</body></template>");
  // Only the message of this error shows up in the finding expected below, behind the library's
  // own words about the grammar file.
  const auto reader = [](const std::string& name) -> Source {
    Diagnostic refused;
    refused.file = name;
    refused.message = "not in the archive";
    throw Error({refused});
  };
  const std::vector<Diagnostic> found = CheckAndCompile(tpl, reader).diagnostics;
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front().message, "cannot open the grammar file \"g\": not in the archive");
}

}  // namespace
}  // namespace Tarv
