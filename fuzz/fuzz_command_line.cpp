// SPDX-License-Identifier: MIT
// The command line. The input, split at its zero bytes, is an argument vector.
// 1. ParseCommandLine on those exact arguments gives the fields and result that a plain
//    reading of the command-line rules gives.
// 2. A whole run: switches are kept, and every value is replaced by one of a few names in a
//    private temporary folder (chosen by its first byte), so that no run can touch a file
//    outside it. With the console captured, the run must show the right blocks for its
//    branch, be silent under /s, and leave every input file as it was.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CApplication.h"
#include "fuzz/CFuzz_Support.h"
#include "testsupport/CConsole_Capture.h"

namespace Tarv::Fuzzing {
namespace {

constexpr std::size_t kMaxArguments = 24;

// The command-line rules, read plainly: a two-byte argument starting with "/" is a switch,
// anything else a value for the first pending mark of template, output, log.
bool ReferenceParse(const std::vector<std::string>& args, CApplication::CSettings& settings) {
  bool result = true;
  bool pending[3] = {false, false, false};
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() == 2 && arg[0] == '/') {
      const char c = arg[1];
      if (c == 'p' || c == 'P') settings.pseudoRandom = true;
      if (c == 'h' || c == 'H') settings.help = true;
      if (c == 's' || c == 'S') settings.silent = true;
      if (c == 't' || c == 'T') pending[0] = true;
      if (c == 'o' || c == 'O') pending[1] = true;
      if (c == 'l' || c == 'L') pending[2] = true;
    } else if (pending[0]) {
      settings.templateFileName = arg;
      pending[0] = false;
    } else if (pending[1]) {
      settings.outputFileName = arg;
      settings.outputFile = true;
      pending[1] = false;
    } else if (pending[2]) {
      settings.logFileName = arg;
      settings.logFile = true;
      pending[2] = false;
    } else {
      result = false;
    }
  }
  return result;
}

std::string Dump(const CApplication::CSettings& s) {
  return "[t:" + s.templateFileName + "][o:" + s.outputFileName + "][l:" + s.logFileName + "]" +
         (s.pseudoRandom ? "p" : "") + (s.silent ? "s" : "") + (s.help ? "h" : "") +
         (s.outputFile ? "o" : "") + (s.logFile ? "l" : "");
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The private folder with a good template and grammar, a broken template, a template that
// names a missing grammar, and a sub-folder; values become these, other names in it, a
// missing folder and two devices. The templates name their grammars by full path, since
// the run's working folder is the fuzzer's.
class CRun_Folder {
 public:
  CRun_Folder() {
    char pattern[] = "/tmp/tarv_fuzz_command_line_XXXXXX";
    Require(mkdtemp(pattern) != nullptr, "a temporary folder can be made");
    dir = pattern;
    const std::string head = "<template><head><tarv_version>1</tarv_version><grammar_file>";
    inputs = {
        {"t.tpl",
         head + (dir / "g.txt").string() +
             "</grammar_file></head><body>A <adj> <named<p><noun>>, <p>.</body></template>"},
        {"g.txt",
         "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist><item><adj></item>"
         "<item><noun></item></tokenlist><expansionlist><adj><item>red</item><item>old</item>"
         "</adj><noun><item>fox</item><item>owl</item></noun></expansionlist></body></grammar>"},
        {"bad.tpl", "<template><head></head><body>x</body>"},
        {"nog.tpl", head + (dir / "none.txt").string() +
                        "</grammar_file></head><body>A <adj>.</body></template>"},
    };
    for (const auto& [name, bytes] : inputs) WriteAll(dir / name, bytes);
    std::filesystem::create_directory(dir / "sub");
    const std::string d = dir.string();
    names = {"",
             d + "/t.tpl",
             d + "/g.txt",
             d + "/bad.tpl",
             d + "/nog.tpl",
             d + "/out.txt",
             d + "/log.txt",
             d + "/sub",
             d + "/sub/../t.tpl",
             d + "/none/out.txt",
             d + "/missing.tpl",
             "/dev/full",
             "/dev/null"};
  }
  ~CRun_Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string Name(const std::string& value) const {
    if (value.empty()) return names[0];
    return names[static_cast<unsigned char>(value[0]) % names.size()];
  }

  // Puts every file back as it was, so that each run starts from the same folder.
  void Reset() const {
    std::error_code ignored;
    std::filesystem::remove(dir / "out.txt", ignored);
    std::filesystem::remove(dir / "log.txt", ignored);
    for (const auto& [name, bytes] : inputs) {
      if (ReadAll(dir / name) != bytes) WriteAll(dir / name, bytes);
    }
  }

  // A run may write any file it was asked to write, but never its template, nor the
  // grammar that template names. A run that stops at the command line writes no file.
  void CheckInputsUnchanged(const std::string& templateName, bool anyFile) const {
    std::error_code error;
    const bool goodTemplate = std::filesystem::equivalent(templateName, dir / "t.tpl", error);
    for (const auto& [name, bytes] : inputs) {
      const bool isTemplate = std::filesystem::equivalent(templateName, dir / name, error);
      const bool isGrammar = name == "g.txt" && goodTemplate;
      if (!anyFile || isTemplate || isGrammar) {
        Require(ReadAll(dir / name) == bytes, "no input file changes");
      }
    }
  }

 private:
  std::filesystem::path dir;
  std::vector<std::pair<std::string, std::string>> inputs;
  std::vector<std::string> names;
};

std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return argv;
}

std::string RunCaptured(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = Argv(args);
  const Testing::CConsole_Capture capture;
  { const CApplication application(static_cast<int>(args.size()), argv.data()); }
  return capture.Text();
}

// The fixed blocks, as the program itself writes them.
struct CFixed_Blocks {
  CFixed_Blocks()
      : bannerAndHelp(RunCaptured({"tarv", "/h"})), badCommandLine(RunCaptured({"tarv", "x"})) {
    const std::string run = RunCaptured({"tarv"});
    std::size_t same = 0;
    while (same < run.size() && same < bannerAndHelp.size() && run[same] == bannerAndHelp[same]) {
      ++same;
    }
    banner = run.substr(0, same);
    closing = badCommandLine.substr(bannerAndHelp.size());
  }
  std::string bannerAndHelp;
  std::string badCommandLine;
  std::string banner;
  std::string closing;
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CheckWholeRun(const std::vector<std::string>& raw) {
  static const CRun_Folder folder;
  static const CFixed_Blocks blocks;
  std::vector<std::string> args{"tarv"};
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const bool isSwitch = raw[i].size() == 2 && raw[i][0] == '/';
    args.push_back(isSwitch ? raw[i] : folder.Name(raw[i]));
  }
  CApplication::CSettings settings;
  const bool good =
      CApplication::ParseCommandLine(static_cast<int>(args.size()), Argv(args).data(), settings);
  folder.Reset();
  const std::string console = RunCaptured(args);
  folder.CheckInputsUnchanged(settings.templateFileName, good && !settings.help);
  if (!good) {
    Require(console == blocks.badCommandLine, "a bad command line shows banner, help, closing");
  } else if (settings.help) {
    Require(console == blocks.bannerAndHelp, "/h shows banner and help only");
  } else if (settings.silent) {
    Require(console.empty(), "/s keeps the console empty");
  } else {
    Require(console.compare(0, blocks.banner.size(), blocks.banner) == 0 &&
                EndsWith(console, blocks.closing),
            "a run is framed by the banner and the closing block");
  }
}

}  // namespace
}  // namespace Tarv::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tarv;
  using namespace Tarv::Fuzzing;
  std::vector<std::string> args{"tarv"};
  const std::string_view bytes = Bytes(data, size);
  for (std::size_t start = 0; start <= bytes.size() && args.size() <= kMaxArguments;) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    args.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  if (size == 0) args.pop_back();

  CApplication::CSettings parsed;
  CApplication::CSettings expected;
  const bool result =
      CApplication::ParseCommandLine(static_cast<int>(args.size()), Argv(args).data(), parsed);
  Require(result == ReferenceParse(args, expected), "the parse result is the reference's");
  Require(Dump(parsed) == Dump(expected), "the parsed fields are the reference's");

  CheckWholeRun(args);
  return 0;
}
