// SPDX-License-Identifier: MIT
// The language server's message reader and dispatcher on any bytes, after an initialize, in
// chunks whose size the first byte picks and with a check run between chunks, as when the
// input goes quiet. Beyond "no crash": everything the server writes is a whole, framed
// JSON-RPC 2.0 message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/CLsp_Server.h"

namespace {

using json = nlohmann::json;

std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The root names no folder, so no input makes the server walk the disk.
const std::string kInitialize = Framed(
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"rootUri":"file:///nonexistent-tarv-fuzz","capabilities":{}}})");
// Every message of `out` must be whole and well formed.
void CheckOutput(std::string_view out) {
  while (!out.empty()) {
    const std::size_t end = out.find("\r\n\r\n");
    if (out.substr(0, 16) != "Content-Length: " || end == std::string_view::npos) std::abort();
    const std::size_t length = std::stoul(std::string(out.substr(16, end - 16)));
    if (out.size() < end + 4 + length) std::abort();
    const json message = json::parse(out.substr(end + 4, length), nullptr, false);
    if (message.is_discarded() || !message.is_object() || message.value("jsonrpc", "") != "2.0") {
      std::abort();
    }
    out.remove_prefix(end + 4 + length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string out;
  Tarv::CLsp_Server server([&](std::string_view bytes) { out.append(bytes); });
  server.Receive(kInitialize);
  const std::size_t chunk = data[0] % 64 == 0 ? size : data[0] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  for (std::size_t at = 0; at < input.size() && !server.Exited(); at += chunk) {
    server.Receive(input.substr(at, chunk));
    if (server.HasPendingChecks()) server.RunChecks();
  }
  if (server.HasPendingChecks()) server.RunChecks();
  CheckOutput(out);
  return 0;
}
