// SPDX-License-Identifier: MIT
#include "tagfile/CInput_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Tarv {

namespace {

// Closes the descriptor on every path out of Read, exceptions included.
class CDescriptor {
 public:
  explicit CDescriptor(int opened) : descriptor(opened) {}
  ~CDescriptor() {
    if (descriptor >= 0) ::close(descriptor);
  }
  CDescriptor(const CDescriptor&) = delete;
  CDescriptor& operator=(const CDescriptor&) = delete;

  int Get() const { return descriptor; }

 private:
  int descriptor;
};

// Reads up to `count` bytes into `target`; the number read, or -1 on an error.
std::int64_t ReadUpTo(int descriptor, char* target, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t step = ::read(descriptor, target + done, count - done);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return -1;
    if (step == 0) break;
    done += static_cast<std::size_t>(step);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace

CInput_File CInput_File::Read(const std::string& name) {
  CInput_File input;
  input.name = name;
  if (name.empty() || name.find('\0') != std::string::npos) {
    input.Refuse(name.empty() ? EFailure::kEmptyName : EFailure::kZeroByte);
    return input;
  }
  // O_NONBLOCK: a FIFO put in the file's place opens at once instead of waiting for a
  // writer, and is then refused by the check of the open descriptor below.
  const CDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat status {};
  if (file.Get() < 0) {
    input.Refuse(EFailure::kSystem, errno);
    // Unreadable, yet maybe there: it still must not be emptied by an output.
    if (input.errorNumber != ENOENT && ::stat(name.c_str(), &status) == 0) {
      input.Identify(status.st_dev, status.st_ino);
    }
    return input;
  }
  if (::fstat(file.Get(), &status) != 0) {
    input.Refuse(EFailure::kSystem, errno);
    return input;
  }
  input.Identify(status.st_dev, status.st_ino);
  if (!S_ISREG(status.st_mode)) {
    input.RefuseKind(status.st_mode);
    return input;
  }
  if (status.st_size > kMaxSize) {
    input.Refuse(EFailure::kTooLarge);
    return input;
  }
  input.ReadOpened(file.Get(), static_cast<std::size_t>(status.st_size));
  return input;
}

void CInput_File::ReadOpened(int descriptor, std::size_t stated) {
  // One byte beyond the stated size tells a file that keeps giving from one that ends.
  bytes.resize(stated + 1);
  const std::int64_t got = ReadUpTo(descriptor, bytes.data(), bytes.size());
  if (got < 0 || static_cast<std::size_t>(got) > stated) {
    if (got < 0) {
      Refuse(EFailure::kSystem, errno);
    } else {
      Refuse(EFailure::kGrew);
    }
    std::string().swap(bytes);
    return;
  }
  bytes.resize(static_cast<std::size_t>(got));
  open = true;
}

CInput_File CInput_File::FromBytes(std::string name, std::string bytes) {
  CInput_File input;
  input.name = std::move(name);
  if (bytes.size() > static_cast<std::size_t>(kMaxSize)) {
    input.Refuse(EFailure::kTooLarge);
    return input;
  }
  input.bytes = std::move(bytes);
  input.open = true;
  return input;
}

CInput_File CInput_File::Sharing(std::string name, std::shared_ptr<const std::string> bytes) {
  CInput_File input;
  input.name = std::move(name);
  if (bytes->size() > static_cast<std::size_t>(kMaxSize)) {
    input.Refuse(EFailure::kTooLarge);
    return input;
  }
  input.shared = std::move(bytes);
  input.open = true;
  return input;
}

bool CInput_File::IsFile(dev_t fileDevice, ino_t fileInode) const {
  return identified && device == fileDevice && inode == fileInode;
}

void CInput_File::Refuse(EFailure why, int error) {
  failure = why;
  errorNumber = error;
}

void CInput_File::RefuseKind(mode_t mode) {
  if (S_ISDIR(mode)) {
    Refuse(EFailure::kSystem, EISDIR);  // as the system says it of a folder
  } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
    Refuse(EFailure::kDevice);
  } else if (S_ISFIFO(mode)) {
    Refuse(EFailure::kFifo);
  } else {
    Refuse(EFailure::kNotRegular);
  }
}

void CInput_File::Identify(dev_t fileDevice, ino_t fileInode) {
  identified = true;
  device = fileDevice;
  inode = fileInode;
}

}  // namespace Tarv
