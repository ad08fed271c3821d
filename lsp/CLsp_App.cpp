// SPDX-License-Identifier: MIT
#include "lsp/CLsp_App.h"

#include <poll.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "companion/CCommand_Line_Text.h"
#include "lsp/CLsp_Server.h"

namespace Tarv {

namespace {

constexpr std::string_view kHelp =
    "Usage: tarv-lsp [--stdio]\n"
    "The language server of Tarv's templates and grammars: it speaks the Language Server\n"
    "Protocol on standard input and output, for an editor to start.\n"
    "\n"
    "Options:\n"
    "  --stdio     talk over standard input and output (the default, and the only way)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

// A burst of keystrokes is checked once: the check waits until the input has been quiet
// this long, or until the first change waited the longest.
constexpr auto kQuiet = std::chrono::milliseconds(5);
constexpr auto kLongestWait = std::chrono::milliseconds(150);
constexpr std::size_t kReadBytes = 64 * 1024;

// A check of a large grammar allocates and frees tens of megabytes, which glibc keeps for
// later, in pieces that the next check cannot always reuse; handed back after each check,
// they do not pile up (bench/lsp-server, peak: 32 -> 27 MiB on the 1 MB grammar, 65 -> 55
// MiB on 8 MB, for 1 to 7 ms more a 1 MB keystroke, whose check faults its pages in again).
// A fixed mmap threshold of 1 MiB gave back as much but cost 20 ms a 1 MB keystroke.
void ReturnFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Once a check has let the old outline and findings go, before its load: handed back when
// they are many, as for a large grammar (bench/lsp-server, peak on 8 MB: 50 -> 43 to 44
// MiB); on 1 MB it saved 1 MiB and cost 7 ms a keystroke, whose load faults pages in again.
constexpr std::size_t kFreedWorthReturning = 16 << 20;
void ReturnMuchFreedMemory() {
#ifdef __GLIBC__
  if (mallinfo2().fordblks >= kFreedWorthReturning) malloc_trim(0);
#endif
}

// A check runs its templates' part on a second thread, which glibc would give an arena of its
// own: what one thread frees is then no use to the other, and each arena keeps its own high
// water. One arena lets the second thread reuse what the first let go (bench/lsp-server,
// peak: 50 -> 46 to 48 MiB on the 8 MB grammar, 22 -> 19 MiB on 1 MB, keystrokes as fast
// within the machine's noise); only two threads ever allocate at once.
void UseOneArena() {
#ifdef __GLIBC__
  mallopt(M_ARENA_MAX, 1);
#endif
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Hands the server every byte that standard input holds now, without waiting.
void ReadWaiting(int in, CLsp_Server& server, std::string& buffer) {
  for (pollfd ready{in, POLLIN, 0}; poll(&ready, 1, 0) > 0 && !server.Exited(); ready.revents = 0) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got <= 0) return;
    server.Receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace

int CLsp_App::Run(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      return WriteAll(1, kHelp) ? 0 : kWriteFailed;
    }
    if (argument == "--version") {
      return WriteAll(1, CCommand_Line_Text::Version("tarv-lsp")) ? 0 : kWriteFailed;
    }
    if (argument != "--stdio") {
      WriteAll(
          2, CCommand_Line_Text::Refusal("tarv-lsp", "unknown argument " + std::string(argument)));
      return kUsage;
    }
  }
  // A client that goes away while an answer is written ends the server, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  return Serve(0, 1);
}

int CLsp_App::Serve(int in, int out) {
  UseOneArena();
  bool writeFailed = false;
  CLsp_Server server([&](std::string_view bytes) {
    if (!writeFailed && !WriteAll(out, bytes)) writeFailed = true;
  });
  using Clock = std::chrono::steady_clock;
  Clock::time_point firstChange{};
  std::string buffer(kReadBytes, '\0');
  while (!server.Exited() && !writeFailed) {
    int timeout = -1;
    if (server.HasPendingChecks()) {
      if (firstChange == Clock::time_point{}) firstChange = Clock::now();
      const auto waited = Clock::now() - firstChange;
      timeout = waited >= kLongestWait ? 0 : static_cast<int>(kQuiet.count());
    }
    pollfd ready{in, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0 || (polled > 0 && timeout == 0)) {
      server.RunChecks([&] { ReadWaiting(in, server, buffer); }, ReturnMuchFreedMemory);
      ReturnFreedMemory();
      firstChange = Clock::time_point{};
      if (polled == 0) continue;
    }
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    server.Receive(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  if (writeFailed) return kWriteFailed;
  return server.ExitStatus();
}

}  // namespace Tarv
