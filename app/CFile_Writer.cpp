// SPDX-License-Identifier: MIT
#include "app/CFile_Writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "app/CFile_Calls.h"

namespace Tarv {

namespace {

constexpr int kWriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file

bool SameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

CFile_Writer::~CFile_Writer() {
  Flush();
  Close();
}

bool CFile_Writer::Open(const std::string& fileName) {
  if (fileName.empty() || fileName.find('\0') != std::string::npos) {
    return false;
  }
  // Everything that needs memory comes before the file can be made, so that running out of
  // memory never leaves a new empty file behind.
  name = fileName;
  bufferSize = std::max<std::size_t>(CFile_Calls::BufferSize(), 1);
  buffer.reserve(bufferSize);
  // O_EXCL tells a file made now from one that was there. A name that exists yet cannot be
  // opened without O_CREAT is a symbolic link to a file that does not exist: made through it.
  descriptor = ::open(name.c_str(), kWriteFlags | O_CREAT | O_EXCL, kNewFileMode);
  created = descriptor >= 0;
  if (descriptor < 0 && errno == EEXIST) {
    descriptor = ::open(name.c_str(), kWriteFlags);
    if (descriptor < 0 && errno == ENOENT) {
      OpenThroughLink();
    }
  }
  return descriptor >= 0;
}

void CFile_Writer::OpenThroughLink() {
  // The file to remove is the link's target, which only the open descriptor can name.
  const std::string link = name;
  name.reserve(PATH_MAX);
  descriptor = ::open(link.c_str(), kWriteFlags | O_CREAT, kNewFileMode);
  created = descriptor >= 0;
  char procName[64];
  std::snprintf(procName, sizeof procName, "/proc/self/fd/%d", descriptor);
  char target[PATH_MAX];
  const ssize_t length = ::readlink(procName, target, sizeof target);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof target) {
    name.assign(target, static_cast<std::size_t>(length));
  } else {
    name.clear();
  }
}

bool CFile_Writer::Identify(std::uint64_t& device, std::uint64_t& inode) const {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    return false;
  }
  device = status.st_dev;
  inode = status.st_ino;
  return true;
}

bool CFile_Writer::IsFile(std::uint64_t device, std::uint64_t inode) const {
  std::uint64_t ownDevice = 0;
  std::uint64_t ownInode = 0;
  return Identify(ownDevice, ownInode) && ownDevice == device && ownInode == inode;
}

bool CFile_Writer::IsSameFileAs(const CFile_Writer& other) const {
  struct stat status {};
  return other.descriptor >= 0 && ::fstat(other.descriptor, &status) == 0 &&
         IsFile(status.st_dev, status.st_ino);
}

bool CFile_Writer::IsStandardOutput() const {
  struct stat console {};
  struct stat file {};
  return descriptor >= 0 && ::fstat(STDOUT_FILENO, &console) == 0 &&
         ::fstat(descriptor, &file) == 0 && SameFile(console, file);
}

bool CFile_Writer::Empty() {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
    return false;
  }
  return !S_ISREG(status.st_mode) || ::ftruncate(descriptor, 0) == 0;
}

bool CFile_Writer::IsRegular() const {
  struct stat status {};
  return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
}

bool CFile_Writer::Discard() {
  buffer.clear();
  return Empty() && ::lseek(descriptor, 0, SEEK_SET) == 0;
}

void CFile_Writer::RemoveCreated() {
  Close();
  if (created && !name.empty()) {
    ::unlink(name.c_str());
  }
  created = false;
}

bool CFile_Writer::Write(std::string_view bytes) {
  if (failed || descriptor < 0) {
    return false;
  }
  if (buffer.size() + bytes.size() < bufferSize) {
    buffer.append(bytes);
    return true;
  }
  // Fill the buffer and write it, write whole buffers' worth straight from the text, and
  // keep the rest: a large text is never copied.
  const std::size_t room = bufferSize - buffer.size();
  buffer.append(bytes.substr(0, room));
  bytes.remove_prefix(room);
  Flush();
  const std::size_t whole = bytes.size() - bytes.size() % bufferSize;
  WriteOut(bytes.substr(0, whole));
  if (!failed) {
    buffer.append(bytes.substr(whole));
  }
  return !failed;
}

bool CFile_Writer::Flush() {
  if (descriptor >= 0) {
    WriteOut(buffer);
  }
  buffer.clear();
  return !failed;
}

void CFile_Writer::WriteOut(std::string_view bytes) {
  // At most one buffer's worth per call, so that a write that fails leaves what came before
  // it in the file, as a buffered stream does.
  while (!failed && !bytes.empty()) {
    const long written =
        CFile_Calls::Write(descriptor, bytes.data(), std::min(bytes.size(), bufferSize));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      failed = true;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void CFile_Writer::Close() {
  if (descriptor >= 0) {
    ::close(descriptor);
    descriptor = -1;
  }
}

}  // namespace Tarv
