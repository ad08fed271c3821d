// SPDX-License-Identifier: MIT
#pragma once

namespace Tarv::Faults {

// Reads what to fail from the environment and starts counting:
//   TARV_FAIL_ALLOCATION=N  the Nth allocation from now on throws std::bad_alloc
//                           (a nothrow one gives null);
//   TARV_FAIL_PERSIST=1     and every allocation after it too;
//   TARV_FAIL_WRITE=N       the Nth write(2) to an output or log file fails with ENOSPC;
//   TARV_FAULT_REPORT=path  a file made when the fault is injected, so that a driver can
//                           tell a run that met its fault from one that ended before it.
void Arm();

}  // namespace Tarv::Faults
