// SPDX-License-Identifier: MIT
#include <iostream>
#include <new>

#include "app/CApplication.h"

// Tarv writes randomly varied text from a template and a grammar. The whole run happens in
// the CApplication constructor; see CApplication::Run for its steps.
int main(int argc, char* argv[]) {
  try {
    // Nothing here uses C stdio, and unsynchronised streams write large texts much faster.
    std::ios::sync_with_stdio(false);
    const Tarv::CApplication application(argc, argv);
  } catch (const std::bad_alloc&) {
    // Memory ran out before the console channel existed: there is nowhere to say so, and
    // no file has been opened yet.
  }
  return 0;
}
