// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// A scripted editor for tests and benchmarks: starts a language server with pipes for its
// standard input and output, frames the messages it sends, and reads the server's one by
// one, keeping the notifications it meets while waiting for an answer.
class CLsp_Client {
 public:
  using json = nlohmann::json;
  // No message within this many milliseconds ends a wait: a hung server fails a test
  // instead of hanging it.
  static constexpr int kPatience = 60'000;

  explicit CLsp_Client(const std::string& program);
  ~CLsp_Client();
  CLsp_Client(const CLsp_Client&) = delete;
  CLsp_Client& operator=(const CLsp_Client&) = delete;

  void SendRaw(std::string_view bytes);
  void Notify(const std::string& method, json params);
  // Sends a request and returns its id.
  int Request(const std::string& method, json params);
  // Sends a request and waits for its answer (the whole response object).
  json Call(const std::string& method, json params);
  // The next message of the server; nothing when it sent none in time or ended.
  std::optional<json> Next(int patience = kPatience);
  // Waits for a response with this id (null for one without).
  json AnswerTo(const json& id);
  // Waits for the next publishDiagnostics for `uri` that `accept` takes.
  json DiagnosticsFor(const std::string& uri,
                      const std::function<bool(const json&)>& accept = nullptr);
  // Closes the server's input and returns its exit status (-1 when killed).
  int Finish();
  pid_t Pid() const { return child; }

  std::vector<json> notifications;  // met while waiting, in order

 private:
  bool ReadMore(int patience);

  pid_t child = -1;
  int toServer = -1;
  int fromServer = -1;
  std::string pending;
  int nextId = 0;
};

}  // namespace Tarv
