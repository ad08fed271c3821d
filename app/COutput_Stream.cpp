// SPDX-License-Identifier: MIT
#include "app/COutput_Stream.h"

#include <sys/resource.h>

#include "app/COutput_Channel.h"

namespace Tarv {

bool COutput_Stream::Fits(const COutput_Channel& output, const COutput_Channel& log) {
  // Under a limit on file sizes, the signal for a text past it would end the run between
  // a failed text's pieces and emptying the file again.
  struct rlimit fileSize {};
  if (::getrlimit(RLIMIT_FSIZE, &fileSize) != 0 || fileSize.rlim_cur != RLIM_INFINITY) {
    return false;
  }
  return output.HasOwnFile() && log.File() != output.File() && output.File()->IsRegular();
}

void COutput_Stream::Take(std::string_view piece) {
  taken = true;
  // A failed channel would send the piece to the console instead.
  if (output.File()->Good()) output << piece;
}

}  // namespace Tarv
