// SPDX-License-Identifier: MIT
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Tarv::Testing {

// One run of the built tarv program with more control than RunTarv: how standard output is
// opened (or closed), extra environment, resource limits and a time limit.
class CTarv_Process {
 public:
  explicit CTarv_Process(std::filesystem::path folder);

  // The program to run instead of the built tarv.
  CTarv_Process& Program(std::string path);
  // Arguments after the program name.
  CTarv_Process& Args(std::vector<std::string> values);
  // Standard output goes to this file (relative to the folder), appended to when `append`;
  // by default it is a file that Run reads back into Console().
  CTarv_Process& StdoutTo(const std::string& name, bool append);
  // Standard error goes to this file (relative to the folder), emptied first; by default it
  // is the test's own.
  CTarv_Process& StderrTo(const std::string& name);
  // Descriptors closed in the child before tarv starts (0, 1 or 2).
  CTarv_Process& Close(std::vector<int> descriptors);
  CTarv_Process& Env(const std::string& name, const std::string& value);
  // RLIMIT_AS in bytes and RLIMIT_CPU in seconds; 0 leaves the limit as it is.
  CTarv_Process& Limits(rlim_t addressSpace, rlim_t cpuSeconds);
  // Killed after this many seconds of wall time; Run then reports it as timed out.
  CTarv_Process& TimeOut(int seconds);

  // Runs and waits. True when tarv exited with status 0 within the time limit.
  bool Run();
  bool TimedOut() const { return timedOut; }
  int Status() const { return status; }
  // What the default standard output file received.
  const std::string& Console() const { return console; }

 private:
  std::filesystem::path dir;
  std::string program;
  std::vector<std::string> args;
  std::string stdoutName = ".console";
  bool stdoutAppend = false;
  bool stdoutDefault = true;
  std::string stderrName;
  std::vector<int> closed;
  std::vector<std::string> environment;
  rlim_t addressLimit = 0;
  rlim_t cpuLimit = 0;
  int timeLimit = 60;
  bool timedOut = false;
  int status = -1;
  std::string console;
};

// True in a build with AddressSanitizer, which needs more address space than any limit
// meant to catch a blow-up allows.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace Tarv::Testing
