// SPDX-License-Identifier: MIT
#pragma once

namespace Tarv {

// tarv-lsp: its command line, and the loop that feeds standard input to the server, writes
// its answers to standard output, and checks once the input has been quiet for a moment.
class CLsp_App {
 public:
  static constexpr int kUsage = 2;
  static constexpr int kWriteFailed = 3;
  static int Run(int argc, char* argv[]);

 private:
  static int Serve(int in, int out);
};

}  // namespace Tarv
