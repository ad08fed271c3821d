// SPDX-License-Identifier: MIT
// The playground's one request, run natively on files: reads a template and a grammar, asks
// the engine to check them and write text 0 of seed 0, and fails unless the answer says the
// files passed. bench/run times whole runs of it beside tarv on the same pair:
//   engine_bench TEMPLATE GRAMMAR [--repeat=N]
// With --repeat=N it runs the request N times in the process and prints the median in
// milliseconds, which leaves out starting the process and reading the files.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "web/engine/CWeb_Engine.h"

namespace {

bool ReadFile(const std::string& name, std::string& bytes) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  bytes = all.str();
  return in.good() || in.eof();
}

// The answer's first line is its JSON; the files passed when its failure is null.
bool Passed(const std::string& answer) {
  const std::string_view head(answer.data(), std::min(answer.find('\n'), answer.size()));
  return head.ends_with("\"failure\":null}");
}

double Milliseconds(const Tarv::CWeb_Engine::CRequest& request, bool& passed) {
  const auto start = std::chrono::steady_clock::now();
  const std::string answer = Tarv::CWeb_Engine::Run(request);
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  passed = Passed(answer);
  if (!passed) {
    std::fprintf(stderr, "engine_bench: %.*s\n", static_cast<int>(answer.find('\n')),
                 answer.c_str());
  }
  return spent.count();
}

}  // namespace

int main(int argc, char* argv[]) {
  constexpr std::string_view kRepeat = "--repeat=";
  std::vector<std::string> files;
  int repeat = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument.starts_with(kRepeat)) {
      repeat = std::stoi(std::string(argument.substr(kRepeat.size())));
    } else {
      files.emplace_back(argument);
    }
  }
  Tarv::CWeb_Engine::CRequest request;
  if (files.size() != 2 || !ReadFile(files[0], request.templateBytes) ||
      !ReadFile(files[1], request.grammarBytes)) {
    std::fprintf(stderr, "usage: engine_bench TEMPLATE GRAMMAR [--repeat=N]\n");
    return 2;
  }
  request.templateName = files[0];
  bool passed = false;
  if (repeat <= 0) {
    Milliseconds(request, passed);
    return passed ? 0 : 1;
  }
  std::vector<double> times;
  for (int i = 0; i < repeat && (i == 0 || passed); ++i) {
    times.push_back(Milliseconds(request, passed));
  }
  if (!passed) return 1;
  std::sort(times.begin(), times.end());
  std::printf("%.3f\n", times[times.size() / 2]);
  return 0;
}
