// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <new>

#include "lsp/CLsp_App.h"

// Runs the server and, when memory runs out, reports it with a plain write that allocates nothing,
// then returns 4.
int main(int argc, char* argv[]) {
  try {
    return Tarv::CLsp_App::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    static constexpr char kMessage[] = "tarv-lsp: error: out of memory\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    return 4;
  }
}
