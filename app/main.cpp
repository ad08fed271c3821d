#include <iostream>

#include "app/CApplication.h"

// Tarv writes randomly varied text from a template and a grammar. The whole run happens in
// the CApplication constructor; see CApplication::Run for its steps.
int main(int argc, char* argv[]) {
  // Nothing here uses C stdio, and unsynchronised streams write large texts much faster.
  std::ios::sync_with_stdio(false);
  const Tarv::CApplication application(argc, argv);
  return 0;
}
