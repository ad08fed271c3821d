// SPDX-License-Identifier: MIT
// The native library's time per text, for the npm package's comparison (bench/npm-package):
//   letter_texts TEMPLATE SEED COUNT   (run from the template's folder)
// Prints the nanoseconds per text of texts 0 .. COUNT-1 of SEED, each copied out as a
// std::string, as the package hands each one to JavaScript; the best of five rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarv/tarv.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: letter_texts TEMPLATE SEED COUNT\n");
    return 2;
  }
  const Tarv::Source tpl = Tarv::Source::FromFile(argv[1]);
  const Tarv::Program program =
      Tarv::Compile(tpl, Tarv::ReadGrammarFile(Tarv::GrammarFileName(tpl)));
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const Tarv::Generator generator(program, seed);
  double best = 0;
  std::size_t bytes = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < count; ++i) bytes += generator.TextAt(i).size();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double perText = took.count() / count;
    if (round == 0 || perText < best) best = perText;
  }
  std::printf("%.1f %zu\n", best, bytes / 5 / count);
  return 0;
}
