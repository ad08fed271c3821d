// SPDX-License-Identifier: MIT
// A host program of the oldest language the headers promise, C++17, built against an
// installed Tarv by Cxx17_Host_test.bash. It uses every part of the header that a host
// compiles (the version macros, the comparisons, the path, the forms that write a text, the
// formatter) and prints what the test compares:
//   version HEADERS LIBRARY
//   the text of the pair, once
//   the check of an index past the last text
//   host_cxx17 <template_file> <grammar_file>
#include <tarv/diagnostic_format.h>
#include <tarv/tarv.h>

#include <filesystem>
#include <iostream>
#include <string>

#if __cplusplus > 201703L
#error "built as a later C++ than C++17: the test would prove nothing"
#endif

namespace {

int Mismatch(const char* form) {
  std::cerr << "host_cxx17: " << form << " gave another text than TextAt\n";
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: host_cxx17 <template_file> <grammar_file>\n";
    return 2;
  }
  static_assert(TARV_VERSION_MAJOR >= 1 && TARV_VERSION_MINOR >= 0 && TARV_VERSION_PATCH >= 0,
                "the version macros are numbers");
  std::cout << "version " << TARV_VERSION_MAJOR << '.' << TARV_VERSION_MINOR << '.'
            << TARV_VERSION_PATCH << ' ' << Tarv::Version() << '\n';
  try {
    const Tarv::Program program =
        Tarv::Compile(Tarv::Source::FromFile(std::filesystem::path(argv[1])),
                      Tarv::Source::FromFile(std::filesystem::path(argv[2])));
    Tarv::Generator generator(program, 1234567);
    const std::string text = generator.TextAt(0);
    std::string into;
    generator.NextInto(into);
    if (into != text) return Mismatch("NextInto");
    generator.TextAtInto(0, into);
    if (into != text) return Mismatch("TextAtInto");
    generator.WriteTextAt(0, [](std::string_view piece) { std::cout << piece; });
    generator.TextAt(Tarv::kLastTextIndex + 1);
  } catch (const Tarv::Error& error) {
    for (const Tarv::Diagnostic& finding : error.Diagnostics()) {
      if (finding.begin != Tarv::Position{} || !(finding.end == Tarv::Position{})) {
        std::cerr << "host_cxx17: a finding about a text has a place\n";
        return 1;
      }
      std::cout << finding.check << '\n';
      std::cerr << Tarv::FormatDiagnostic(finding, std::string_view(), false);
    }
    return 0;
  }
  std::cerr << "host_cxx17: text 2^31 was given\n";
  return 1;
}
