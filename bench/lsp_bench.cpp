// SPDX-License-Identifier: MIT
// tarv-lsp as an editor meets it on a large grammar: a scripted client opens the grammar
// (and a template naming it), types single keystrokes into an item, each once the server
// is idle, and times each until the grammar's diagnostics arrive, then times definition,
// references and completion at a token's use; last, the server's peak memory beside the
// size of the open files.
//   lsp_bench TARV_LSP GRAMMAR [TEMPLATE] [--rounds N]
// Prints one line per figure: "name median_ms max_ms" or "name value".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/CDocument.h"
#include "lsp/CLsp_Client.h"
#include "tarv/analysis.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

double Milliseconds(Clock::duration elapsed) {
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

void Report(const std::string& name, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-28s median %8.2f ms  max %8.2f ms  (%zu rounds)\n", name.c_str(),
              times[times.size() / 2], times.back(), times.size());
}

// The server's peak resident memory, from /proc.
long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

json At(const Tarv::CDocument& document, std::uint32_t offset) {
  const Tarv::CDocument::CPosition at =
      document.PositionAt(offset, Tarv::CDocument::EEncoding::kUtf16);
  return {{"line", at.line}, {"character", at.character}};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::cerr << "usage: lsp_bench TARV_LSP GRAMMAR [TEMPLATE] [--rounds N]\n";
    return 2;
  }
  std::vector<std::string> files;
  int rounds = 15;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--rounds" && i + 1 < argc) {
      rounds = std::stoi(argv[++i]);
    } else {
      files.push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
    }
  }
  const std::string grammarPath = files.front();
  const std::string grammarUri = "file://" + grammarPath;
  const Tarv::CDocument grammar(ReadFile(grammarPath));
  std::size_t openBytes = grammar.Text().size();

  Tarv::CLsp_Client client(argv[1]);
  const std::string folder = std::filesystem::path(grammarPath).parent_path().string();
  client.Call("initialize", {{"rootUri", "file://" + folder}, {"capabilities", json::object()}});
  client.Notify("initialized", json::object());
  // The idle server's own high-water mark, read the same way as the peak below: what the
  // program costs before it holds any file.
  client.Call("tarv/idle", json::object());
  const long idle = PeakKiB(client.Pid());
  auto opened = Clock::now();
  client.Notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", grammarUri}, {"languageId", "tarv"}, {"version", 1}, {"text", grammar.Text()}}}});
  if (files.size() > 1) {
    const std::string tpl = ReadFile(files[1]);
    openBytes += tpl.size();
    client.Notify(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", "file://" + files[1]}, {"languageId", "tarv"}, {"version", 1}, {"text", tpl}}}});
  }
  client.DiagnosticsFor(grammarUri);
  std::printf("%-28s %8.2f ms\n", "open to diagnostics", Milliseconds(Clock::now() - opened));
  client.Call("tarv/idle", json::object());
  const long afterOpen = PeakKiB(client.Pid());

  // Keystrokes in the text of the first section item: a letter typed, then taken back.
  const Tarv::GrammarOutline outline =
      Tarv::GrammarOutline::Of(Tarv::Source::FromString(grammarPath, grammar.Text()));
  const Tarv::GrammarOutline::Token* used = nullptr;
  std::uint32_t itemBegin = UINT32_MAX;
  for (const Tarv::GrammarOutline::Token& token : outline.Tokens()) {
    if (!token.items.empty()) itemBegin = std::min(itemBegin, token.items.front().begin);
    if (used == nullptr && !token.uses.empty() && !token.listings.empty()) used = &token;
  }
  std::vector<double> keystrokes;
  for (int round = 0; round < rounds; ++round) {
    const json at = At(grammar, itemBegin);
    const bool typing = round % 2 == 0;
    json end = at;
    if (!typing) end["character"] = at["character"].get<int>() + 1;
    const auto sent = Clock::now();
    client.Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", grammarUri}, {"version", round + 2}}},
                   {"contentChanges",
                    {{{"range", {{"start", at}, {"end", end}}}, {"text", typing ? "x" : ""}}}}});
    client.DiagnosticsFor(grammarUri);
    keystrokes.push_back(Milliseconds(Clock::now() - sent));
    // The next keystroke comes once the server is idle again, as after a typist's pause: it
    // answers a request only when the work of the last change (the outlines) is done.
    client.Call("tarv/idle", json::object());
  }
  Report("keystroke to diagnostics", keystrokes);

  if (used != nullptr) {
    const json position = At(grammar, used->uses.front().begin + 1);
    const json where = {{"textDocument", {{"uri", grammarUri}}}, {"position", position}};
    for (const char* method :
         {"textDocument/definition", "textDocument/references", "textDocument/completion"}) {
      std::vector<double> times;
      json params = where;
      if (std::string(method) == "textDocument/references") {
        params["context"] = {{"includeDeclaration", true}};
      }
      for (int round = 0; round < rounds; ++round) {
        const auto sent = Clock::now();
        const json answer = client.Call(method, params);
        times.push_back(Milliseconds(Clock::now() - sent));
        if (!answer.contains("result")) std::cerr << method << ": " << answer << "\n";
      }
      Report(std::string(method).substr(13), times);
    }
  }
  const long peak = PeakKiB(client.Pid());
  const auto openKiB = static_cast<double>(openBytes) / 1024;
  std::printf("%-28s %8.1f MiB, %.2f times the open files (%.1f MiB)\n", "peak memory",
              static_cast<double>(peak) / 1024, static_cast<double>(peak) / openKiB,
              openKiB / 1024);
  std::printf("%-28s %8.1f MiB\n", "peak once open and checked",
              static_cast<double>(afterOpen) / 1024);
  std::printf("%-28s %8.1f MiB; net of it %.1f MiB, %.2f times the open files\n", "idle server",
              static_cast<double>(idle) / 1024, static_cast<double>(peak - idle) / 1024,
              static_cast<double>(peak - idle) / openKiB);
  client.Call("shutdown", nullptr);
  client.Notify("exit", nullptr);
  return client.Finish();
}
