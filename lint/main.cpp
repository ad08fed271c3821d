// SPDX-License-Identifier: MIT
#include <cstdio>
#include <new>

#include "lint/CLint.h"

int main(int argc, char* argv[]) {
  // Every allocation of the run, its command line's included, is inside this handler.
  try {
    return Tarv::CLint::Run(argc, argv, stdin, stdout, stderr);
  } catch (const std::bad_alloc&) {
    // fputs on the unbuffered standard error allocates nothing.
    std::fputs("tarv-lint: error: out of memory\n", stderr);
    return Tarv::CLint::kOutOfMemory;
  }
}
