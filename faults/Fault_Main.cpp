// SPDX-License-Identifier: MIT
// tarv's own entry point, renamed, behind one that arms the fault hooks first: allocations
// before main (the standard library's own set-up) are never counted.
#include <iostream>
#include <new>

#include "app/CApplication.h"
#include "faults/Fault_Hooks.h"

#define main TarvMain
#include "app/main.cpp"
#undef main

int main(int argc, char* argv[]) {
  Tarv::Faults::Arm();
  return TarvMain(argc, argv);
}
