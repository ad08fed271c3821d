// SPDX-License-Identifier: MIT
#include "testsupport/CTarv_Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "testsupport/CTest_Files.h"

// Runs a program in a child process under conditions that a test sets through chained calls. The
// setters only store values; Run turns them into arguments, environment and paths, forks, and lets
// the child set up its descriptors and limits before it executes the program. The parent polls
// until the child ends or the time limit passes, then fills in the status and the console text.
extern char** environ;

namespace Tarv::Testing {

CTarv_Process::CTarv_Process(std::filesystem::path folder)
    : dir(std::move(folder)), program(TARV_EXE) {}

CTarv_Process& CTarv_Process::Program(std::string path) {
  program = std::move(path);
  return *this;
}

CTarv_Process& CTarv_Process::Args(std::vector<std::string> values) {
  args = std::move(values);
  return *this;
}

CTarv_Process& CTarv_Process::StdoutTo(const std::string& name, bool append) {
  stdoutName = name;
  stdoutAppend = append;
  // Makes Run leave the named file in place, so Console() stays empty.
  stdoutDefault = false;
  return *this;
}

CTarv_Process& CTarv_Process::Close(std::vector<int> descriptors) {
  closed = std::move(descriptors);
  return *this;
}

CTarv_Process& CTarv_Process::Env(const std::string& name, const std::string& value) {
  environment.push_back(name + "=" + value);
  return *this;
}

CTarv_Process& CTarv_Process::Limits(rlim_t addressSpace, rlim_t cpuSeconds) {
  addressLimit = addressSpace;
  cpuLimit = cpuSeconds;
  return *this;
}

CTarv_Process& CTarv_Process::StderrTo(const std::string& name) {
  stderrName = name;
  return *this;
}

CTarv_Process& CTarv_Process::TimeOut(int seconds) {
  timeLimit = seconds;
  return *this;
}

bool CTarv_Process::Run() {
  // Everything the child needs is made before fork, which leaves it only system calls.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not change or go away before
  // execve.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> envWords;
  for (char** variable = environ; *variable != nullptr; ++variable)
    envWords.emplace_back(*variable);
  envWords.insert(envWords.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& word : envWords) envp.push_back(word.data());
  envp.push_back(nullptr);
  const std::string stdoutPath = (dir / stdoutName).string();
  const int stdoutFlags = O_WRONLY | O_CREAT | (stdoutAppend ? O_APPEND : O_TRUNC);
  const std::string stderrPath = (dir / stderrName).string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    const int out = open(stdoutPath.c_str(), stdoutFlags, 0644);
    dup2(out, 1);
    // A descriptor of 2 or below is a standard one itself, and closing it would undo the
    // redirection.
    if (in > 2) close(in);
    if (out > 2) close(out);
    if (!stderrName.empty()) {
      const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      if (err > 2) close(err);
    }
    // Comes after the redirections, which would otherwise open the closed descriptors again.
    for (const int descriptor : closed) close(descriptor);
    if (addressLimit != 0) {
      // Soft and hard limit are equal, so an unprivileged program cannot raise its own limit.
      const rlimit limit{addressLimit, addressLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (cpuLimit != 0) {
      const rlimit limit{cpuLimit, cpuLimit};
      setrlimit(RLIMIT_CPU, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and buffered output copied
    // from the parent.
    _exit(127);
  }
  if (pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimit);
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie remains and `waitStatus` is set.
      waitpid(pid, &waitStatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A signal gives 128 plus its number, so a child killed at the deadline by SIGKILL (9) reports
  // 137.
  status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  if (stdoutDefault) {
    console = CTest_Files::Read(stdoutPath);
    std::filesystem::remove(stdoutPath);
  }
  return !timedOut && status == 0;
}

}  // namespace Tarv::Testing
