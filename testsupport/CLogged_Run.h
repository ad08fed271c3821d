// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "app/COutput_Channel.h"
#include "testsupport/CTest_Files.h"

namespace Tarv::Testing {

struct CLogged_Result {
  std::string log;      // what the log file holds once the channel is closed
  bool failed = false;  // the step threw the expected failure
};

// Runs one validation or load step with its log channel opened on a file in the test's
// folder, and gives back the log's bytes and whether the step failed.
template <typename Failure, typename Step>
CLogged_Result RunLogged(const CTest_Files& files, Step step) {
  CLogged_Result result;
  const std::string logPath = files.Path("log.txt");
  {
    COutput_Channel log;
    log.Open(logPath);
    try {
      step(log);
    } catch (const Failure&) {
      result.failed = true;
    }
  }
  result.log = CTest_Files::Read(logPath);
  return result;
}

}  // namespace Tarv::Testing
