// SPDX-License-Identifier: MIT
// The companions on the hostile shapes of docs/bad-input.md, a table of shapes run by each
// program: whole runs of the built tarv-lint and tarv-gen, and the library's CheckTemplate
// and the playground's engine in a child process. The shapes are those that once made a
// check quadratic (long chains of tokens, names that are not bracket runs, one token listed
// many times, a deep chain walked systematically, a body of a million tokens), a huge line
// of findings, and files that never end or grow while read. Run under resource limits far
// above what a linear check needs, so that only a blow-up hits them; the figures themselves
// are measured by bench/companion-shapes, never here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarv/tarv.h"
#include "testsupport/CTarv_Process.h"
#include "testsupport/CTest_Files.h"
#include "web/engine/CWeb_Engine.h"

namespace Tarv {
namespace {

using Testing::CTarv_Process;
using Testing::CTest_Files;
using Testing::kSanitized;

// 10 CPU seconds, and 1 GiB of address space.
constexpr rlim_t kCpuLimit = 10;
constexpr rlim_t kAddressLimit = rlim_t{1} << 30;

std::string Grammar(const std::string& tokenList, const std::string& expansionList) {
  return "<grammar>\n<head><tarv_version>1</tarv_version></head>\n<body>\n<tokenlist>\n" +
         tokenList + "</tokenlist>\n<expansionlist>\n" + expansionList +
         "</expansionlist>\n</body>\n</grammar>\n";
}

std::string Template(const std::string& body, const std::string& grammarFile = "g.grammar") {
  return "<template>\n<head>\n<tarv_version>1</tarv_version>\n<grammar_file>" + grammarFile +
         "</grammar_file>\n</head>\n<body>" + body + "</body>\n</template>\n";
}

// Token i has the items `w <t(i+1)>` and, when `ending`, `v`; the last one only `v`.
std::string Chain(int length, bool ending) {
  std::string tokenList;
  std::string sections;
  for (int i = 0; i < length; ++i) {
    const std::string name = "t" + std::to_string(i);
    tokenList += "<item><" + name + "></item>\n";
    sections += "<" + name + ">";
    if (i + 1 < length) sections += "<item>w <t" + std::to_string(i + 1) + "></item>";
    if (ending || i + 1 == length) sections += "<item>v</item>";
    sections += "</" + name + ">\n";
  }
  return Grammar(tokenList, sections);
}

// Every section named like <a<7>>, closed by </a<7>>, and the token list naming them all.
std::string OddNames(int count) {
  std::string tokenList;
  std::string sections;
  for (int i = 0; i < count; ++i) {
    const std::string name = "<a<" + std::to_string(i) + ">>";
    tokenList += "<item>" + name + "</item>\n";
    sections += name + "<item>w</item></a<" + std::to_string(i) + ">>\n";
  }
  return Grammar(tokenList, sections);
}

std::string Listings(int count) {
  std::string tokenList;
  for (int i = 0; i < count; ++i) tokenList += "<item><t></item>\n";
  return Grammar(tokenList, "<t><item>x</item></t>\n");
}

// 10,000 lines of 100 known tokens, then one unknown.
std::string MillionTokens() {
  std::string body;
  for (int line = 0; line < 10'000; ++line) {
    for (int i = 0; i < 100; ++i) body += "<t>";
    body += '\n';
  }
  return body + "<missing>";
}

// A grammar whose one section is one line of 1 MB: `count` items, each with an unknown token,
// each a finding shown with its line.
std::string LongLineOfUnknowns(int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    line += "<item><u" + std::to_string(i) + "> " + std::string(100, 'w') + "</item>";
  }
  return Grammar("<item><t></item>\n", "<t>" + line + "</t>\n");
}

const std::string kOneToken = Grammar("<item><t></item>\n", "<t><item>x</item></t>\n");

// One hostile shape: the two files written, what tarv-lint is given (t.tpl, g.grammar or a
// file elsewhere) and the template that the other programs read, the statuses that
// tarv-lint and tarv-gen end with (0: no error found, 1: findings), and the check that
// tarv-gen names to explain why no text was written.
struct CShape {
  std::string name;
  std::string grammar;
  std::string tpl;
  std::string linted = "t.tpl";
  std::string templateFile = "t.tpl";
  int lintStatus = 0;
  int genStatus = 0;
  bool grows = false;  // t.tpl grows while the programs read it
  std::string genFinding = "";
};

// Made once: the largest of them take a while to build.
const std::vector<CShape>& Shapes() {
  static const std::vector<CShape> shapes = {
      {"a chain of 50,000 tokens", Chain(50'000, true), Template("<t0>")},
      {"a chain 100,000 deep that only its last token ends, walked systematically",
       Chain(100'000, false), Template("<systematic<s><t0>> <s> <s>")},
      {"20,000 names that are not bracket runs, the grammar alone", OddNames(20'000), Template("x"),
       "g.grammar"},
      {"4,000 listings of one token, each but the last warned of", Listings(4'000),
       Template("<t>")},
      {"a body of 1,000,000 tokens, one of them unknown at the end", kOneToken,
       Template(MillionTokens()), "t.tpl", "t.tpl", 1, 1, false, "[unknown-token]"},
      {"8,000 unknown tokens on one line of 1 MB", LongLineOfUnknowns(8'000), Template("<t>"),
       "t.tpl", "t.tpl", 1, 1, false, "[unknown-token]"},
      {"/proc/self/status as the template: a file that states size 0 and gives data", kOneToken,
       Template("<t>"), "/proc/self/status", "/proc/self/status", 1, 1, false, "[cannot-open]"},
      {"/proc/self/pagemap as the grammar the template names", kOneToken,
       Template("<t>", "/proc/self/pagemap"), "t.tpl", "t.tpl", 1, 1, false, "[grammar-not-found]"},
      {"a template that grows while it is read", kOneToken, std::string(1 << 20, '\0'), "t.tpl",
       "t.tpl", 1, 1, true, "[cannot-open]"},
  };
  return shapes;
}

// Appends to `path` as fast as the disk takes it, up to 512 MiB, until stopped.
class CGrowing_File {
 public:
  explicit CGrowing_File(const std::string& path) : writer([this, path] { Grow(path); }) {
    while (size.load() < (std::size_t{8} << 20)) std::this_thread::yield();
  }
  ~CGrowing_File() {
    stop = true;
    writer.join();
  }
  CGrowing_File(const CGrowing_File&) = delete;
  CGrowing_File& operator=(const CGrowing_File&) = delete;

 private:
  void Grow(const std::string& path) {
    static const std::string chunk(std::size_t{1} << 20, '\0');
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    for (std::size_t total = 0; file >= 0 && !stop && total < (std::size_t{512} << 20);) {
      if (::write(file, chunk.data(), chunk.size()) <= 0) break;
      total += chunk.size();
      size = total;
    }
    size = std::size_t{8} << 20;  // never leaves the constructor waiting
    if (file >= 0) ::close(file);
  }

  std::atomic<std::size_t> size = 0;
  std::atomic<bool> stop = false;
  std::thread writer;
};

// The shape's files in a fresh folder, growing while `run` runs when the shape says so.
void WithShape(const CShape& shape, const std::function<void(const CTest_Files&)>& run) {
  const CTest_Files files;
  files.Write("g.grammar", shape.grammar);
  files.Write("t.tpl", shape.tpl);
  if (!shape.grows) return run(files);
  const CGrowing_File growing(files.Path("t.tpl"));
  run(files);
}

// Runs `program` under the limits; the run must end within them with `status`. Returns
// what it wrote on standard error.
std::string ExpectProgramEnds(const CTest_Files& files, const std::string& program,
                              const std::vector<std::string>& args, int status) {
  CTarv_Process run(files.Dir());
  run.Program(program).Args(args).StderrTo(".stderr").Limits(kAddressLimit, kCpuLimit);
  run.Run();
  const std::string err = CTest_Files::Read(files.Path(".stderr"));
  EXPECT_FALSE(run.TimedOut());
  EXPECT_EQ(run.Status(), status) << run.Console().substr(0, 2000) << err.substr(0, 2000);
  return err;
}

// Runs `work` in a child process in `folder`, under the limits: it must return (or throw
// Tarv::Error, as a file that cannot be read does) within them.
void ExpectCallEnds(const std::filesystem::path& folder, const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit address{kAddressLimit, kAddressLimit};
    const rlimit cpu{kCpuLimit, kCpuLimit};
    if (::chdir(folder.c_str()) != 0 || ::setrlimit(RLIMIT_AS, &address) != 0 ||
        ::setrlimit(RLIMIT_CPU, &cpu) != 0) {
      ::_exit(126);
    }
    try {
      work();
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
      ::_exit(3);
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
      << " (3: out of memory; 128 + 24: out of CPU time)";
}

TEST(LintSizeTest, ChecksStayLinearOnHostileShapes) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  for (const CShape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    WithShape(shape, [&](const CTest_Files& files) {
      for (const char* format : {"--format=json", "--format=sarif"}) {
        ExpectProgramEnds(files, TARV_LINT, {format, shape.linted}, shape.lintStatus);
      }
    });
  }
}

TEST(LintSizeTest, GenStaysLinearOnHostileShapes) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  for (const CShape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    WithShape(shape, [&](const CTest_Files& files) {
      const std::string err = ExpectProgramEnds(
          files, TARV_GEN, {"--seed=1", "--jobs=2", shape.templateFile}, shape.genStatus);
      if (shape.genStatus != 0) {
        EXPECT_NE(err.find(shape.genFinding), std::string::npos) << err.substr(0, 2000);
      }
    });
  }
}

TEST(LintSizeTest, LibraryCheckStaysLinearOnHostileShapes) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  for (const CShape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    WithShape(shape, [&](const CTest_Files& files) {
      ExpectCallEnds(files.Dir(), [&] { CheckTemplate(Source::FromFile(shape.templateFile)); });
    });
  }
}

// The page holds the editors' bytes, never a file: the shapes of files are not its.
TEST(LintSizeTest, WebEngineStaysLinearOnHostileShapes) {
  if (kSanitized) GTEST_SKIP() << "sanitizers need more address space than the limit";
  for (const CShape& shape : Shapes()) {
    if (shape.grows || shape.templateFile != "t.tpl") continue;
    SCOPED_TRACE(shape.name);
    WithShape(shape, [&](const CTest_Files& files) {
      ExpectCallEnds(files.Dir(), [&] {
        CWeb_Engine::Run({"t.tpl", shape.tpl, shape.grammar, 1, 0, 1});
      });
    });
  }
}

}  // namespace
}  // namespace Tarv
