// The texts the playground must match, made natively through <tarv/tarv.h> as tarv-gen makes
// them, for the browser test to compare with the page's:
//   tarv-web-native TEMPLATE SEED FIRST COUNT
// reads TEMPLATE and the grammar its <grammar_file> names (from the current folder, as tarv
// does) and writes, for each of texts FIRST .. FIRST+COUNT-1 of SEED, its length in bytes on
// a line, then its bytes.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "tarv/tarv.h"

namespace {

std::uint32_t Number(const char* text) {
  const unsigned long long value = std::stoull(text);
  if (value > 0xffffffffULL) {
    throw std::out_of_range("above 2^32-1");
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tarv-web-native TEMPLATE SEED FIRST COUNT\n";
    return 2;
  }
  std::uint32_t seed = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  try {
    seed = Number(argv[2]);
    first = Number(argv[3]);
    count = Number(argv[4]);
  } catch (const std::exception&) {
    std::cerr << "tarv-web-native: SEED, FIRST and COUNT are numbers from 0 to 2^32-1\n";
    return 2;
  }
  try {
    const Tarv::Source tpl = Tarv::Source::FromFile(argv[1]);
    const Tarv::Source grammar = Tarv::Source::FromFile(Tarv::GrammarFileName(tpl));
    const Tarv::Generator generator(Tarv::Compile(tpl, grammar), seed);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::string text = generator.TextAt(first + i);
      std::cout << text.size() << '\n' << text;
    }
  } catch (const Tarv::Error& error) {
    for (const Tarv::Diagnostic& diagnostic : error.Diagnostics()) {
      std::cerr << Tarv::ToString(diagnostic) << '\n';
    }
    return 1;
  }
  std::cout.flush();
  return std::cout ? 0 : 3;
}
