// SPDX-License-Identifier: MIT
// Generates texts from a template file and a grammar file with the Tarv library and prints
// them. Texts are numbered from 0 within a seed, so a seed and a count give the same texts
// on every run; text 0 of seed 1234567, the default, is the text that `tarv /p` writes for
// the same files.
//
//   tarv_embed <template_file> <grammar_file> [<seed> [<count>]]
//
// The grammar is the one named here, not the template's <grammar_file>. When the files fail
// Tarv's checks, the error carries every finding, each with its file, line and column.
#include <tarv/tarv.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

int Usage() {
  std::cerr << "usage: tarv_embed <template_file> <grammar_file> [<seed> [<count>]]\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3 || argc > 5) return Usage();
  std::uint32_t seed = 1234567;
  unsigned long count = 1;
  try {
    if (argc > 3) seed = static_cast<std::uint32_t>(std::stoul(argv[3]));
    if (argc > 4) count = std::stoul(argv[4]);
  } catch (const std::exception&) {
    return Usage();
  }
  try {
    const Tarv::Source tpl = Tarv::Source::FromFile(argv[1]);
    const Tarv::Source grammar = Tarv::Source::FromFile(argv[2]);
    // Checked and compiled once; any number of generators, on any threads, may share it.
    const Tarv::Program program = Tarv::Compile(tpl, grammar);
    Tarv::Generator generator(program, seed);
    for (unsigned long k = 0; k < count; ++k) {
      if (k > 0) std::cout << "\n";
      std::cout << generator.Next();
    }
  } catch (const Tarv::Error& error) {
    // "FILE:LINE:COL: error: MESSAGE [check]", as compilers write them.
    for (const Tarv::Diagnostic& finding : error.Diagnostics()) {
      std::cerr << Tarv::ToString(finding) << "\n";
    }
    return 1;
  }
  return 0;
}
