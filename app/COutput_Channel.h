// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/CFile_Writer.h"

namespace Tarv {

// The one sink for every text Tarv writes. A channel writes to its file while that file is
// open and in good order; otherwise to the console (standard output), unless it is silent,
// in which case the text is dropped. The rule is applied anew for every text. A channel
// whose file is the console's own writes through the console's stream, in order with it.
class COutput_Channel {
 public:
  COutput_Channel();
  COutput_Channel(const COutput_Channel&) = delete;
  COutput_Channel& operator=(const COutput_Channel&) = delete;

  // Creates or empties the file and writes to it from now on. A file that cannot be
  // created (or whose name holds a zero byte) leaves the channel unopened.
  void Open(const std::string& fileName);

  // Writes to `file` from now on, which the caller has opened and emptied as it needs.
  void Attach(std::unique_ptr<CFile_Writer> file);

  // Makes this channel, open on the file that standard output writes to, write through the
  // console's own stream, so that the two never overwrite each other. Such a channel counts
  // as open on its file: it writes even when silent.
  void ShareConsole();

  // Makes this channel write into the file that `other` has open, so that two channels
  // naming the same file add to it in the order of their writes. `other` must outlive this.
  void ShareFileOf(COutput_Channel& other);

  // Called once, the first time a write to this channel's file is found to have failed.
  void OnFirstFailure(std::function<void()> notice);

  // Writes the whole text, zero bytes included, by the routing rule.
  void Write(std::string_view text);

  // Writes out buffered bytes. False when any write to the channel's file has failed.
  bool Flush();

  // Empties the channel's own file of what was written to it (COutput_Stream's text that
  // failed). False when that fails or the channel has no file of its own.
  bool TakeBack() { return HasOwnFile() && target->Discard(); }

  void SetSilent(bool isSilent) { silent = isSilent; }
  bool IsOpen() const { return open; }
  // True when the channel is open on a file of its own rather than on the console's stream
  // (a file whose writes may since have failed).
  bool HasOwnFile() const { return open && target != nullptr; }
  // The file this channel writes to; null when it writes to none of its own.
  const CFile_Writer* File() const { return target; }

 private:
  void NoteFailure();

  bool open = false;
  bool silent = false;
  bool failureNoted = false;
  std::unique_ptr<CFile_Writer> file;
  CFile_Writer* target = nullptr;  // file, or the file of the channel this one shares
  std::function<void()> failureNotice;
};

// Writes `text` and returns the channel, so that one expression writes a chain of texts.
COutput_Channel& operator<<(COutput_Channel& channel, std::string_view text);

}  // namespace Tarv
