// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/CChecks.h"
#include "lsp/CMessage_Reader.h"
#include "lsp/CNavigation.h"
#include "lsp/CProtocol.h"
#include "lsp/CWorkspace.h"

namespace Tarv {

// The Language Server Protocol over a byte stream: the messages in, the answers and
// notifications out through `write`. Reads no file descriptor and keeps no clock, so a test
// or a fuzzer can drive it in the process; the program around it says when input is idle
// (RunChecks). Bad input gets its JSON-RPC error, or is dropped where the protocol says
// so, and the server goes on.
class CLsp_Server {
 public:
  using json = nlohmann::json;
  using Writer = std::function<void(std::string_view)>;

  explicit CLsp_Server(Writer write);

  // Handles every message these bytes complete.
  void Receive(std::string_view bytes);
  bool HasPendingChecks() const { return checks.Pending(); }
  // `readWaitingInput` may hand the server what came in while it checked (Receive), so that
  // a check made stale by a newer change is dropped; `letGo`, as CChecks::Run says.
  void RunChecks(const std::function<void()>& readWaitingInput = nullptr,
                 const std::function<void()>& letGo = nullptr) {
    checks.Run(readWaitingInput, letGo);
  }
  // After "exit": whether it came, and the status the protocol gives it.
  bool Exited() const { return state == EState::kExited; }
  int ExitStatus() const { return shutDown ? 0 : 1; }

 private:
  enum class EState : std::uint8_t { kWaiting, kRunning, kExited };
  class UnknownMethod {};

  void Dispatch(std::string body);
  void Request(const json& id, const std::string& method, const json& params);
  void Notification(const std::string& method, json& params);
  json Answer(const std::string& method, const json& params);
  json Initialize(const json& params);
  void DidOpen(json& params);
  void DidChange(json& params);
  void DidClose(const json& params);
  void Send(const json& message);

  Writer write;
  CMessage_Reader reader;
  CProtocol protocol;
  CWorkspace workspace;
  CChecks checks;
  CNavigation navigation;
  EState state = EState::kWaiting;
  bool shutDown = false;
};

}  // namespace Tarv
