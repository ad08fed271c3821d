// SPDX-License-Identifier: MIT
// tarv-gen's own entry point, renamed, behind one that arms the fault hooks first, as
// Fault_Main.cpp does for tarv.
#include "faults/Fault_Hooks.h"

#define main GenMain
#include "gen/main.cpp"
#undef main

int main(int argc, char* argv[]) {
  Tarv::Faults::Arm();
  return GenMain(argc, argv);
}
