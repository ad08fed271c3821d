// SPDX-License-Identifier: MIT
#include "gen/CGen_Command_Line.h"

#include <sched.h>
#include <tarv/diagnostic_format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "companion/CCommand_Line_Text.h"

namespace Tarv {

namespace {

// Turns the program's arguments into checked settings, or into the exit status and message that
// end the run. CLI11 stores the flags and the template name straight into the settings, but the
// numbers and the separator only as text; ReadNumbers and ReadSeparator then check and convert
// that text, and Parse last refuses options that do not go together. The helpers write just the
// reason of a refusal, which Parse wraps into the full message. A refusal can come after some
// settings have been filled, so they are ready only when Parse returns nothing.
constexpr std::uint64_t kMaxSeed = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxLimit = std::numeric_limits<std::int64_t>::max();

constexpr const char* kDescription =
    "tarv-gen writes texts from a Tarv template and the grammar it names on standard output,\n"
    "one per line: a newline follows each text that does not already end in one. Text i of\n"
    "seed S is the text tarv writes when its clock seed is (S + m(i)) mod 2^32, m being a\n"
    "mixing function with m(0) = 0: text 0 of seed S is tarv's text at clock S, and\n"
    "--seed=1234567 gives the text of tarv /p. Diagnostics go to standard error. FILE -\n"
    "reads the template from standard input.\n";

// These statuses repeat the constants of CGen_App, as do the plain 2 and 3 returned further down,
// so a change to one must be made in all three places.
constexpr const char* kFooter =
    "Exit status: 0 when every text was written, 1 when the files fail to load or a text\n"
    "fails to generate, 2 for a bad command line, 3 when the output cannot be written, 4\n"
    "when memory runs out or no thread can start.\n"
    "See tarv-gen(1).";

// The numeric options, read as text so that each is checked as a plain decimal number.
struct CNumbers {
  // An empty string means that the option was not given, which leaves its default in force.
  std::string seed, count, first, jobs, maxExpansions, maxBytes;
  std::string color = "auto";
  bool nul = false;
  // Asked by pointer, not by name: App::count(name) builds strings inside a noexcept
  // function, so that memory running out there would end the program.
  const CLI::Option* separatorOption = nullptr;
  // Both pointers are set by AddOptions and belong to the CLI::App, so they may be used only while
  // it lives.
  const CLI::Option* nulOption = nullptr;
};

// CLI11 keeps references to `settings`, `numbers` and `separator` and writes through them while
// parsing, so all three must outlive the call to app.parse.
void AddOptions(CLI::App& app, CGen_Command_Line::CSettings& settings, CNumbers& numbers,
                std::string& separator) {
  app.add_option("FILE", settings.templateFile, "the template file, or - for standard input")
      ->required();
  app.add_option("--seed", numbers.seed, "the seed, 0 to 4294967295 (default: a random one)")
      ->type_name("S");
  app.add_option("--count", numbers.count, "how many texts to write (default 1)")->type_name("N");
  app.add_option("--first", numbers.first, "the index of the first text (default 0)")
      ->type_name("I");
  app.add_option("--jobs", numbers.jobs, "texts generated side by side (default: the cores)")
      ->type_name("N");
  numbers.separatorOption =
      app.add_option("--separator", separator,
                     "written after every text, whatever it ends in; \\n \\t \\0 \\\\ are "
                     "escapes")
          ->type_name("STR");
  numbers.nulOption = app.add_flag("-0,--null", numbers.nul, "a NUL byte after each text");
  app.add_flag("--jsonl", settings.jsonLines,
               "one JSON object per line: {\"index\":I,\"seed\":E,\"text\":T}");
  app.add_flag("--trace", settings.trace,
               "with --jsonl: each record with \"trace\", the expansions that made its text");
  app.add_flag("--usage", settings.usage,
               "instead of the texts, how often each item was chosen in them, one line an item");
  app.add_flag("--print-seed", settings.printSeed, "write the seed to standard error");
  app.add_flag("--watch", settings.watch,
               "write the texts again whenever the template or its grammar is saved");
  app.add_option("--max-expansions", numbers.maxExpansions,
                 "tokens one text may expand (default 50000000)")
      ->type_name("N");
  app.add_option("--max-bytes", numbers.maxBytes, "bytes one text may have (default 134217728)")
      ->type_name("N");
  // The check runs during parsing, so an unknown word ends as a ParseError with status 2 and never
  // reaches CColor_Choice::Parse.
  app.add_option("--color", numbers.color,
                 "colour the diagnostics: auto (when standard error is a terminal and NO_COLOR "
                 "is unset), always or never")
      ->check(CLI::IsMember(CColor_Choice::Values()));
}

// Checks one numeric option; on failure writes the reason and returns false.
bool ReadNumber(const std::string& option, const std::string& written, std::uint64_t min,
                std::uint64_t max, std::uint64_t& value, std::ostream& err) {
  // Not given: `value` keeps the default that the caller put there, and the default itself is not
  // checked against the range.
  if (written.empty()) return true;
  // ParseDecimal checks the upper bound only, so the lower one is checked here: --jobs=0 parses as
  // 0 and is then refused for being below 1.
  if (CGen_Command_Line::ParseDecimal(written, max, value) && value >= min) return true;
  err << option << "=" << TerminalSafe(written) << ": expected a whole number from " << min
      << " to " << max;
  return false;
}

bool ReadNumbers(const CNumbers& numbers, CGen_Command_Line::CSettings& settings,
                 std::ostream& err) {
  // The locals start from the current settings, so an option left out writes its own default back.
  // They are 64 bits wide so that a bound such as 2^31 texts, and the sum below, fit without
  // wrapping.
  std::uint64_t seed = 0, count = settings.count, first = settings.first, jobs = settings.jobs;
  std::uint64_t expansions = settings.limits.maxTokenExpansions;
  std::uint64_t bytes = settings.limits.maxTextBytes;
  // The chain stops at the first bad option, so `err` receives one reason only.
  if (!ReadNumber("--seed", numbers.seed, 0, kMaxSeed, seed, err) ||
      !ReadNumber("--count", numbers.count, 0, CGen_Command_Line::kTextsPerSeed, count, err) ||
      !ReadNumber("--first", numbers.first, 0, CGen_Command_Line::kTextsPerSeed - 1, first, err) ||
      !ReadNumber("--jobs", numbers.jobs, 1, CGen_Command_Line::kMaxJobs, jobs, err) ||
      !ReadNumber("--max-expansions", numbers.maxExpansions, 1, kMaxLimit, expansions, err) ||
      !ReadNumber("--max-bytes", numbers.maxBytes, 1, kMaxLimit, bytes, err)) {
    return false;
  }
  // Each number can be in range while the run still goes past the seed's last text:
  // --first=2147483647 with --count=1 gives 2^31 and passes, with --count=2 it gives 2^31 + 1 and
  // is refused.
  if (first + count > CGen_Command_Line::kTextsPerSeed) {
    err << "--first=" << first << " --count=" << count << ": a seed has texts 0 to 2147483647 only";
    return false;
  }
  // Copied only when given, since an empty optional is what makes CGen_App draw a random seed;
  // copying the local 0 would fix the seed at 0.
  if (!numbers.seed.empty()) settings.seed = static_cast<std::uint32_t>(seed);
  settings.count = static_cast<std::uint32_t>(count);
  settings.first = static_cast<std::uint32_t>(first);
  settings.jobs = static_cast<unsigned>(jobs);
  settings.limits.maxTokenExpansions = expansions;
  settings.limits.maxTextBytes = static_cast<std::size_t>(bytes);
  return true;
}

// The ways of ending each text are exclusive; returns false with the reason when two are given.
bool ReadSeparator(const CNumbers& numbers, const std::string& separator,
                   CGen_Command_Line::CSettings& settings, std::ostream& err) {
  // Asks whether the option appeared, not what it holds, so that an empty separator still counts
  // as given.
  const bool given = numbers.separatorOption->count() > 0;
  const bool nul = numbers.nulOption->count() > 0;
  // The three bools add up as integers, so a sum above 1 means that at least two were given.
  if (given + nul + settings.jsonLines > 1) {
    err << "--separator, -0 and --jsonl exclude each other";
    return false;
  }
  // Built by length, because a string made from the literal "\0" would end at once and be empty.
  if (nul) settings.separator = std::string(1, '\0');
  std::string bytes;
  if (given && !CGen_Command_Line::ParseEscapes(separator, bytes)) {
    err << "--separator=" << TerminalSafe(separator)
        << ": a backslash must start \\n, \\t, \\0 or \\\\";
    return false;
  }
  if (given) settings.separator = std::move(bytes);
  return true;
}

// The arguments after the program name, last first, as CLI11 takes them. CLI11 reads an
// empty value after "=" as no value at all, so "--separator=" becomes "--separator" "".
std::vector<std::string> ArgumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // Runs backwards and stops before index 0, the program name. The empty value is pushed before
  // its option because the order is reversed: "--separator=" "a.tpl" becomes "a.tpl", "",
  // "--separator", which CLI11 reads from the back.
  for (int i = argc - 1; i > 0; --i) {
    if (std::string_view(argv[i]) == "--separator=") {
      arguments.emplace_back();
      arguments.emplace_back("--separator");
    } else {
      arguments.emplace_back(argv[i]);
    }
  }
  return arguments;
}

// 0 once `out` has taken what was written, or 3 (as when the texts cannot be written) for a
// full disk or a closed standard output.
int Written(std::ostream& out) { return out.flush() ? 0 : 3; }

}  // namespace

std::optional<int> CGen_Command_Line::Parse(int argc, const char* const* argv, CSettings& settings,
                                            std::ostream& out, std::ostream& err) {
  CLI::App app(kDescription, "tarv-gen");
  app.footer(kFooter);
  app.set_version_flag("--version", CCommand_Line_Text::Version("tarv-gen"));
  CNumbers numbers;
  std::string separator;
  // Set before the options are read, because ReadNumbers takes it as the default of --jobs.
  settings.jobs = CoreCount();
  AddOptions(app, settings, numbers, separator);
  try {
    app.parse(ArgumentsOf(argc, argv));
  } catch (const CLI::CallForHelp&) {
    return Written(out << app.help());
  } catch (const CLI::CallForVersion&) {
    return Written(out << CCommand_Line_Text::Version("tarv-gen"));
  } catch (const CLI::ParseError& failure) {
    // The message can quote what the user typed, so it goes through TerminalSafe before it is
    // printed.
    err << CCommand_Line_Text::Refusal("tarv-gen", TerminalSafe(failure.what()));
    return 2;
  }
  std::ostringstream reason;
  if (!ReadNumbers(numbers, settings, reason) ||
      !ReadSeparator(numbers, separator, settings, reason)) {
    err << CCommand_Line_Text::Refusal("tarv-gen", reason.str());
    return 2;
  }
  // A trace is part of a JSON record, and --usage writes no such records.
  if (settings.trace && (!settings.jsonLines || settings.usage)) {
    err << CCommand_Line_Text::Refusal("tarv-gen", "--trace needs --jsonl, and excludes --usage");
    return 2;
  }
  // --jsonl is left out of this check because it also chooses the form of the counts.
  if (settings.usage && (numbers.separatorOption->count() > 0 || numbers.nulOption->count() > 0)) {
    err << CCommand_Line_Text::Refusal("tarv-gen",
                                       "--usage writes no texts: it takes no --separator or -0");
    return 2;
  }
  // Each round of a watch reads the template again by its name, which standard input does not
  // have.
  if (settings.watch && settings.templateFile == "-") {
    err << CCommand_Line_Text::Refusal("tarv-gen",
                                       "--watch needs a template file, not standard input");
    return 2;
  }
  settings.color = CColor_Choice::Parse(numbers.color);
  return std::nullopt;
}

bool CGen_Command_Line::ParseEscapes(std::string_view written, std::string& bytes) {
  std::string result;
  // Builds the result aside, so `bytes` is untouched when an escape is refused. For example, the
  // six characters \t--\0 without the first two, --\0, become two dashes and a NUL byte.
  for (std::size_t at = 0; at < written.size(); ++at) {
    if (written[at] != '\\') {
      result += written[at];
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text has none and is
    // refused.
    if (++at == written.size()) return false;
    switch (written[at]) {
      case 'n': result += '\n'; break;
      case 't': result += '\t'; break;
      case '0': result += '\0'; break;
      case '\\': result += '\\'; break;
      default: return false;
    }
  }
  bytes = std::move(result);
  return true;
}

bool CGen_Command_Line::ParseDecimal(std::string_view written, std::uint64_t max,
                                     std::uint64_t& value) {
  // Twenty digits are enough for the largest 64-bit value; longer texts are refused even when they
  // only have leading zeros.
  if (written.empty() || written.size() > 20) return false;
  std::uint64_t result = 0;
  for (const char c : written) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so that nothing can overflow; `digit > max` comes first to keep
    // `max - digit` from wrapping. With max 10, "10" passes as 1 <= (10 - 0) / 10, while "11"
    // fails as 1 > (10 - 1) / 10 = 0.
    if (digit > max || result > (max - digit) / 10) return false;
    result = result * 10 + digit;
  }
  value = result;
  return true;
}

unsigned CGen_Command_Line::CoreCount() {
  // The affinity mask, not the machine's count, so that taskset and CPU sets are honoured.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  // Used when the mask cannot be read. hardware_concurrency may return 0 when the count is
  // unknown, and at least one job is needed.
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace Tarv
