// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

#include "generator/CText_Generator.h"

namespace Tarv {

class COutput_Channel;

// Writes a text into the output channel's file piece by piece as the generator makes it,
// so that a large text is never whole in memory and its pages are written while they are
// still in the cache (a whole run writing 100 MB: 381 -> 268 ms and 102 -> 6 MiB at the
// peak, load average 20 to 30). Once a write has failed, the pieces are dropped, as the rest of a
// text is when it is written whole.
class COutput_Stream : public CText_Sink {
 public:
  explicit COutput_Stream(COutput_Channel& channel) : output(channel) {}

  // Whether a text for `output` can go this way: to a regular file of its own that no
  // other channel writes to (`log`), which can be emptied again should the text fail, and
  // with no limit on file sizes.
  static bool Fits(const COutput_Channel& output, const COutput_Channel& log);

  void Take(std::string_view piece) override;
  // True when a piece has gone to the file.
  bool Taken() const { return taken; }

 private:
  COutput_Channel& output;
  bool taken = false;
};

}  // namespace Tarv
