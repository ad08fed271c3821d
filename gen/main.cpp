// SPDX-License-Identifier: MIT
#include <tarv/diagnostic_format.h>

#include <exception>
#include <iostream>

#include "gen/CGen_App.h"
#include "gen/CGen_Command_Line.h"

// tarv-gen writes many texts of one template, by seed and index, on every core.
int main(int argc, char* argv[]) {
  Tarv::CGen_Command_Line::CSettings settings;
  if (const auto status =
          Tarv::CGen_Command_Line::Parse(argc, argv, settings, std::cout, std::cerr)) {
    return *status;
  }
  try {
    return Tarv::CGen_App(std::move(settings)).Run();
  } catch (const std::exception& failure) {
    std::cerr << "tarv-gen: error: " << Tarv::TerminalSafe(failure.what()) << "\n";
    return Tarv::CGen_App::kInputFault;
  }
}
