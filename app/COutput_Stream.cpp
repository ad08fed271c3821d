// SPDX-License-Identifier: MIT
#include "app/COutput_Stream.h"

#include "app/COutput_Channel.h"

namespace Tarv {

bool COutput_Stream::Fits(const COutput_Channel& output, const COutput_Channel& log) {
  return output.HasOwnFile() && log.File() != output.File() && output.File()->IsRegular();
}

void COutput_Stream::Take(std::string_view piece) {
  taken = true;
  // A failed channel would send the piece to the console instead.
  if (output.File()->Good()) output << piece;
}

}  // namespace Tarv
