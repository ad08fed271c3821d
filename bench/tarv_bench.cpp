// SPDX-License-Identifier: MIT
// In-process timings of the two costly stages of a run: reading a grammar (validation and
// loading) and generating text. The input files come from bench/make_inputs.py; bench/run
// writes them and passes their folder:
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

BENCHMARK(BM_ReadGrammar)->ArgsProduct({kLoadSizes})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateHeard)->Unit(benchmark::kMillisecond);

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
