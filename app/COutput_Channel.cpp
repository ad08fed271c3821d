// SPDX-License-Identifier: MIT
#include "app/COutput_Channel.h"

#include <iostream>
#include <utility>

namespace Tarv {

namespace {

// Routes each text to a file or to standard output, deciding anew at every write from two fields.
// An open channel with a null target writes to the console stream, and one with a target writes to
// that file until it fails. Otherwise the text goes to the console unless the channel is silent.
void WriteToConsole(std::string_view text) {
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

COutput_Channel::COutput_Channel() = default;

void COutput_Channel::Open(const std::string& fileName) {
  auto opened = std::make_unique<CFile_Writer>();
  if (opened->Open(fileName) && opened->Empty()) {
    Attach(std::move(opened));
  }
}

void COutput_Channel::Attach(std::unique_ptr<CFile_Writer> opened) {
  file = std::move(opened);
  target = file.get();
  open = target != nullptr;
}

void COutput_Channel::ShareConsole() {
  file.reset();
  target = nullptr;
  open = true;
}

void COutput_Channel::ShareFileOf(COutput_Channel& other) {
  file.reset();
  // The target is copied now, so the other channel must already be open on its file.
  target = other.target;
  open = other.open;
}

void COutput_Channel::OnFirstFailure(std::function<void()> notice) {
  failureNotice = std::move(notice);
}

void COutput_Channel::Write(std::string_view text) {
  if (open && target == nullptr) {
    WriteToConsole(text);
  } else if (open && target->Good()) {
    // What the failed write did not take is lost, as with any stream.
    if (!target->Write(text)) NoteFailure();
  } else {
    // The file may have failed through another channel sharing it, which this channel has not yet
    // noted.
    if (open) NoteFailure();
    if (!silent) WriteToConsole(text);
  }
}

bool COutput_Channel::Flush() {
  if (!open || target == nullptr) {
    return true;
  }
  if (target->Flush()) {
    return true;
  }
  NoteFailure();
  return false;
}

void COutput_Channel::NoteFailure() {
  if (!failureNoted) {
    // Set before the call, so a notice that writes to this channel cannot trigger itself again.
    failureNoted = true;
    if (failureNotice) failureNotice();
  }
}

COutput_Channel& operator<<(COutput_Channel& channel, std::string_view text) {
  channel.Write(text);
  return channel;
}

}  // namespace Tarv
