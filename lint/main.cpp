// SPDX-License-Identifier: MIT
#include <cstdio>

#include "lint/CLint.h"

int main(int argc, char* argv[]) { return Tarv::CLint::Run(argc, argv, stdin, stdout, stderr); }
