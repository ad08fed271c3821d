// SPDX-License-Identifier: MIT
#include "lsp/CLsp_Client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace Tarv {

// Runs a language server as a child process and talks to it over two pipes. Outgoing messages are
// framed with their length and written at once; incoming bytes gather in `pending`, from which
// Next cuts one whole message at a time. AnswerTo and DiagnosticsFor both wait by calling Next:
// the first puts aside in `notifications` what it passes over, and the second searches there
// before it reads more. Finish closes the server's input and reaps the child.
CLsp_Client::CLsp_Client(const std::string& program) {
  int in[2];
  int out[2];
  // Close-on-exec keeps the original pipe ends out of the server, while the dup2 copies on 0 and 1
  // survive exec. A leaked copy of in[1] would keep the server from seeing its input end.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent drops the child's ends: while it held out[1] itself, a read would never report that
  // the server had ended.
  close(in[0]);
  close(out[1]);
  toServer = in[1];
  fromServer = out[0];
  signal(SIGPIPE, SIG_IGN);
}

CLsp_Client::~CLsp_Client() {
  // Finish sets `child` to -1, so a client already finished is not waited for again.
  if (child > 0) Finish();
}

void CLsp_Client::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(toServer, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CLsp_Client::Notify(const std::string& method, json params) {
  const std::string body =
      json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}.dump();
  SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

int CLsp_Client::Request(const std::string& method, json params) {
  const int id = ++nextId;
  const std::string body =
      json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}}
          .dump();
  SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  return id;
}

CLsp_Client::json CLsp_Client::Call(const std::string& method, json params) {
  return AnswerTo(Request(method, std::move(params)));
}

bool CLsp_Client::ReadMore(int patience) {
  pollfd ready{fromServer, POLLIN, 0};
  if (poll(&ready, 1, patience) <= 0) return false;
  char buffer[65536];
  const ssize_t got = read(fromServer, buffer, sizeof buffer);
  if (got <= 0) return false;
  pending.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// `patience` limits each wait for more bytes, not the whole message. For "Content-Length: 2", a
// blank line and "{}", `end` is 17, the digits start at 16, and the message is complete at 17 + 4
// + 2 = 23 bytes.
std::optional<CLsp_Client::json> CLsp_Client::Next(int patience) {
  for (;;) {
    const std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::size_t field = pending.find("Content-Length: ");
      const std::size_t length = std::stoul(pending.substr(field + 16, end - field - 16));
      if (pending.size() >= end + 4 + length) {
        json message = json::parse(pending.substr(end + 4, length));
        pending.erase(0, end + 4 + length);
        return message;
      }
    }
    if (!ReadMore(patience)) return std::nullopt;
  }
}

CLsp_Client::json CLsp_Client::AnswerTo(const json& id) {
  while (std::optional<json> message = Next()) {
    if (message->contains("id") && (*message)["id"] == id && !message->contains("method")) {
      return *message;
    }
    notifications.push_back(std::move(*message));
  }
  return json{{"error", "no answer"}};
}

CLsp_Client::json CLsp_Client::DiagnosticsFor(const std::string& uri,
                                              const std::function<bool(const json&)>& accept) {
  for (auto kept = notifications.begin(); kept != notifications.end(); ++kept) {
    if (kept->value("method", "") == "textDocument/publishDiagnostics" &&
        (*kept)["params"]["uri"] == uri && (!accept || accept((*kept)["params"]["diagnostics"]))) {
      json found = (*kept)["params"]["diagnostics"];
      // Everything up to the match goes too, so the next call looks only at later messages.
      notifications.erase(notifications.begin(), kept + 1);
      return found;
    }
  }
  notifications.clear();
  while (std::optional<json> message = Next()) {
    if (message->value("method", "") == "textDocument/publishDiagnostics" &&
        (*message)["params"]["uri"] == uri &&
        (!accept || accept((*message)["params"]["diagnostics"]))) {
      return (*message)["params"]["diagnostics"];
    }
  }
  return json{{"error", "no diagnostics"}};
}

int CLsp_Client::Finish() {
  if (toServer >= 0) close(toServer);
  toServer = -1;
  int status = 0;
  // With kPatience at 60'000 this is 6000 tries, 10 ms apart: about a minute before the server is
  // killed.
  for (int waited = 0; waited < kPatience / 10; ++waited) {
    if (waitpid(child, &status, WNOHANG) == child) {
      child = -1;
      close(fromServer);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  child = -1;
  close(fromServer);
  return -1;
}

}  // namespace Tarv
