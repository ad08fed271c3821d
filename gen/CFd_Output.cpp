// SPDX-License-Identifier: MIT
#include "gen/CFd_Output.h"

#include <poll.h>

#include <cerrno>

#include "app/CFile_Calls.h"

namespace Tarv {

bool CFd_Output::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // The channels' write call, so that the fault-injection build fails it here too.
    const long written = CFile_Calls::Write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor inherited in non-blocking mode: wait until it takes bytes again.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
    } else {
      errorNumber = written < 0 ? errno : EIO;
      return false;
    }
  }
  return true;
}

}  // namespace Tarv
