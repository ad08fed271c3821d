// SPDX-License-Identifier: MIT
// tarv-lint's own entry point, renamed, behind one that arms the fault hooks first, as
// Fault_Main.cpp does for tarv.
#include "faults/Fault_Hooks.h"

#define main LintMain
#include "lint/main.cpp"
#undef main

int main(int argc, char* argv[]) {
  Tarv::Faults::Arm();
  return LintMain(argc, argv);
}
