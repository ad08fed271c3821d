// SPDX-License-Identifier: MIT
#pragma once

#include <tarv/tarv.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "companion/CColor_Choice.h"

namespace Tarv {

// The command line of tarv-gen: what to generate, how many, and how to write it.
class CGen_Command_Line {
 public:
  // Texts `first` .. `first + count - 1` of one seed; a seed has 2^31 distinct texts.
  static constexpr std::uint64_t kTextsPerSeed = std::uint64_t{1} << 31;
  static constexpr unsigned kMaxJobs = 1024;

  struct CSettings {
    std::string templateFile;           // "-" for standard input
    std::optional<std::uint32_t> seed;  // none: one from std::random_device
    std::uint32_t first = 0;
    std::uint32_t count = 1;
    unsigned jobs = 1;
    // Written after each text; none: one text per line, a newline following each text that
    // does not already end in one.
    std::optional<std::string> separator;
    bool jsonLines = false;
    bool trace = false;  // each JSON record with the text's trace
    bool usage = false;  // the items' counts over the texts instead of the texts
    CColor_Choice::EWhen color = CColor_Choice::EWhen::kAuto;
    bool printSeed = false;
    bool watch = false;
    Limits limits;
  };

  // Reads argv into `settings`. Returns the exit status when the program is done: 0 after
  // --help or --version (written to `out`), or 3 when `out` cannot take them; 2 for a bad
  // command line (the reason written to `err` as every companion words it). Returns nothing when
  // the settings are ready to use.
  static std::optional<int> Parse(int argc, const char* const* argv, CSettings& settings,
                                  std::ostream& out, std::ostream& err);

  // The bytes that `written` stands for: "\n", "\t", "\0" and "\\" are escapes, any other
  // backslash is refused. False when refused.
  static bool ParseEscapes(std::string_view written, std::string& bytes);
  // A decimal number in 0 .. max, digits only: no sign, blank, base prefix or suffix.
  static bool ParseDecimal(std::string_view written, std::uint64_t max, std::uint64_t& value);
  // The cores this process may run on.
  static unsigned CoreCount();
};

}  // namespace Tarv
