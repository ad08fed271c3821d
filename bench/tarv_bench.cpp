// SPDX-License-Identifier: MIT
// In-process timings of the two costly stages of a run: reading a grammar (validation and
// loading) and generating text, and the library's cost per text for short texts. The input files
// come from bench/make_inputs.py; bench/run writes them and passes their folder:
//   tarv_bench --data=DIR [Google Benchmark flags]
// DIR holds load<N>.grammar for N in kLoadSizes, and gen.template with gen.grammar.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/COutput_Channel.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar_Manager.h"
#include "tarv/CUsage_Counter.h"
#include "tarv/tarv.h"
#include "template/CTemplate_Manager.h"

namespace {

const std::vector<std::int64_t> kLoadSizes = {100, 1000, 10000, 50000};

std::filesystem::path dataDir;

std::string DataFile(const std::string& name) { return (dataDir / name).string(); }

// A channel that drops every text: not opened, and silent.
Tarv::COutput_Channel& NullLog() {
  static Tarv::COutput_Channel log;
  log.SetSilent(true);
  return log;
}

void BM_ReadGrammar(benchmark::State& state) {
  const std::string file = DataFile("load" + std::to_string(state.range(0)) + ".grammar");
  Tarv::CGrammar_Manager manager;
  for (auto _ : state) {
    manager.ReadGrammar(file);
    manager.ValidateGrammar(NullLog());
    manager.LoadGrammar(NullLog());
    benchmark::DoNotOptimize(manager.GetGrammar().GetTokenTreeCount());
  }
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["tokens"] = static_cast<double>(manager.GetGrammar().GetTokenTreeCount());
  state.counters["tokens_per_s"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// With `heard`, every expansion is told to a usage counter, on the generator's path for
// listeners: what a trace or a count costs beyond the text itself.
void Generate(benchmark::State& state, bool heard) {
  Tarv::CTemplate_Manager templates;
  Tarv::CGrammar_Manager grammars;
  templates.ReadTemplate(DataFile("gen.template"));
  templates.LoadTemplate(NullLog());
  grammars.ReadGrammar(DataFile("gen.grammar"));
  grammars.LoadGrammar(NullLog());
  Tarv::CText_Generator generator;
  Tarv::CUsage_Counter counter(grammars.GetGrammar());
  if (heard) generator.Listen(&counter);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    generator.Generate(templates.GetTemplate(), grammars.GetGrammar());
    bytes += static_cast<std::int64_t>(generator.GetText().size());
  }
  state.SetBytesProcessed(bytes);
  state.counters["text_MB"] = static_cast<double>(generator.GetText().size()) / 1e6;
}

void BM_Generate(benchmark::State& state) { Generate(state, false); }
void BM_GenerateHeard(benchmark::State& state) { Generate(state, true); }

// A pair whose texts are a line each: the time per text is then mostly the library's own
// overhead around the generator, which is what these rows watch.
Tarv::Program ShortTextProgram() {
  return Tarv::Compile(
      Tarv::Source::FromString(
          "short.tpl",
          "<template><head><tarv_version>1</tarv_version><grammar_file>short.grammar"
          "</grammar_file></head><body>The <animal> <call> at <hour>.\n</body></template>"),
      Tarv::Source::FromString(
          "short.grammar",
          "<grammar><head><tarv_version>1</tarv_version></head><body><tokenlist>"
          "<item><animal></item><item><call></item><item><hour></item></tokenlist>"
          "<expansionlist><animal><item>fox</item><item>owl</item><item>hare</item></animal>"
          "<call><item>hoots</item><item>calls <hour></item></call>"
          "<hour><item>dusk</item><item>dawn</item></hour></expansionlist></body></grammar>"));
}

void BM_LibraryNext(benchmark::State& state) {
  Tarv::Generator generator(ShortTextProgram(), 7);
  for (auto _ : state) benchmark::DoNotOptimize(generator.Next());
  state.SetItemsProcessed(state.iterations());
}

void BM_LibraryTextAt(benchmark::State& state) {
  const Tarv::Generator generator(ShortTextProgram(), 7);
  std::uint32_t index = 0;
  for (auto _ : state) benchmark::DoNotOptimize(generator.TextAt(index++ & 0xFFFFF));
  state.SetItemsProcessed(state.iterations());
}

// One generator shared by the benchmark's threads, each asking for texts of its own.
void BM_LibrarySharedTextAt(benchmark::State& state) {
  static const Tarv::Generator shared(ShortTextProgram(), 7);
  std::uint32_t index = static_cast<std::uint32_t>(state.thread_index()) << 20;
  for (auto _ : state) benchmark::DoNotOptimize(shared.TextAt(index++ & 0x7FFFFFF));
  state.SetItemsProcessed(state.iterations());
}

void BM_LibraryTextAtInto(benchmark::State& state) {
  const Tarv::Generator generator(ShortTextProgram(), 7);
  std::string text;
  std::uint32_t index = 0;
  for (auto _ : state) {
    generator.TextAtInto(index++ & 0xFFFFF, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReadGrammar)->ArgsProduct({kLoadSizes})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateHeard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryNext);
BENCHMARK(BM_LibraryTextAt);
BENCHMARK(BM_LibraryTextAtInto);
BENCHMARK(BM_LibrarySharedTextAt)->Threads(1)->Threads(4);

// Takes --data=DIR out of the arguments, so that Google Benchmark sees only its own.
bool TakeDataFlag(int& argc, char** argv) {
  constexpr std::string_view kFlag = "--data=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument.starts_with(kFlag)) {
      dataDir = argument.substr(kFlag.size());
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return !dataDir.empty() && std::filesystem::is_directory(dataDir);
}

}  // namespace

int main(int argc, char** argv) {
  if (!TakeDataFlag(argc, argv)) {
    std::fputs(
        "usage: tarv_bench --data=DIR [benchmark flags]\n"
        "DIR is written by bench/run (build/bench-release/bench-data).\n",
        stderr);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
