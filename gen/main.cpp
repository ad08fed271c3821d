// SPDX-License-Identifier: MIT
#include <tarv/diagnostic_format.h>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

#include "gen/CGen_App.h"
#include "gen/CGen_Command_Line.h"

namespace {

// Standard error is the last resort: nothing is left to tell about a failure there.
void Say(std::string_view line) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// std::thread's failure to start one, for want of memory or of threads, is a resource that
// ran out; any other failure is the input's.
int ReportFailure(const std::exception& failure) {
  const auto* system = dynamic_cast<const std::system_error*>(&failure);
  if (system != nullptr && system->code() == std::errc::resource_unavailable_try_again) {
    Say("tarv-gen: error: cannot start a thread: ");
    Say(std::strerror(system->code().value()));
    Say("\n");
    return Tarv::CGen_App::kOutOfResources;
  }
  try {
    std::cerr << "tarv-gen: error: " << Tarv::TerminalSafe(failure.what()) << "\n";
  } catch (const std::bad_alloc&) {
    Say("tarv-gen: error: out of memory\n");
    return Tarv::CGen_App::kOutOfResources;
  }
  return Tarv::CGen_App::kInputFault;
}

}  // namespace

// tarv-gen writes many texts of one template, by seed and index, on every core. Every
// allocation of the run, its command line's included, is inside the handlers here.
int main(int argc, char* argv[]) {
#ifdef __GLIBC__
  // Blocks of 1 MiB or more (the texts) are mapped and given back to the system when freed.
  // Left to itself, glibc raises that bound to the largest block freed so far, and then
  // keeps a freed text in each thread's heap: 15 jobs of 20 MB JSON lines held 679 MB.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  try {
    Tarv::CGen_Command_Line::CSettings settings;
    if (const auto status =
            Tarv::CGen_Command_Line::Parse(argc, argv, settings, std::cout, std::cerr)) {
      return *status;
    }
    return Tarv::CGen_App(std::move(settings)).Run();
  } catch (const std::bad_alloc&) {
    Say("tarv-gen: error: out of memory\n");  // allocates nothing
    return Tarv::CGen_App::kOutOfResources;
  } catch (const std::exception& failure) {
    return ReportFailure(failure);
  }
}
