#include "app/COutput_Channel.h"

#include <iostream>

namespace Tarv {

COutput_Channel::COutput_Channel()
    : fileStream(std::make_unique<std::ofstream>()), target(fileStream.get()) {}

COutput_Channel::~COutput_Channel() {
  // A failure to close is of no use to anyone at this point, so it is ignored.
  fileStream->close();
}

void COutput_Channel::Open(const std::string& fileName) {
  // The platform takes names as zero-terminated texts: a zero byte would silently name
  // another file, so such a name names none.
  if (fileName.find('\0') == std::string::npos) {
    fileStream->open(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
  }
  target = fileStream.get();
  open = fileStream->is_open() && fileStream->good();
}

void COutput_Channel::ShareFileOf(COutput_Channel& other) {
  target = other.target;
  open = other.open;
}

void COutput_Channel::Write(std::string_view text) {
  if (open && target->good()) {
    target->write(text.data(), static_cast<std::streamsize>(text.size()));
  } else if (!silent) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
}

void COutput_Channel::Flush() {
  if (open && target->good()) {
    target->flush();
  }
}

COutput_Channel& operator<<(COutput_Channel& channel, std::string_view text) {
  channel.Write(text);
  return channel;
}

}  // namespace Tarv
