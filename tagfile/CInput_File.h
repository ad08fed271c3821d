// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Tarv {

// One input file, a template or a grammar, opened once and read once into memory, so that
// validation, loading and the check that no output touches an input all see the same bytes
// of the same file.
class CInput_File {
 public:
  // The largest file that the 32-bit offsets can address.
  static constexpr std::int64_t kMaxSize = INT32_MAX;

  // Why an input is not open: the system's refusal (ErrorNumber() says which), or one of
  // Tarv's own.
  enum class EFailure : std::uint8_t {
    kNone,        // open, or never tried
    kSystem,      // open, stat or read failed; a folder is the system's EISDIR
    kEmptyName,   // no name at all
    kZeroByte,    // a name with a zero byte, which no system call can take
    kDevice,      // a character or block device
    kFifo,        // a named pipe
    kNotRegular,  // any other kind of file that is not a regular one (a socket)
    kTooLarge,    // more than kMaxSize bytes
    kGrew,        // more bytes than it stated: it grew while read, or states size 0
  };

  // Not open, no name.
  CInput_File() = default;

  // Opens the named file without blocking and reads it whole. It is not open when the name
  // is empty or holds a zero byte, when the file is missing or unreadable, when it is not a
  // regular file (a folder, a device, a FIFO), when it states a size above kMaxSize, or
  // when it yields more bytes than it stated (it grew while read, or is one of the system's
  // files that state size 0 and still give data). A file that shrinks while it is read
  // gives the bytes that it gave.
  static CInput_File Read(const std::string& name);

  // Bytes that come from no file, under the name to report. More than kMaxSize bytes are
  // refused as a file of that size would be: it is then not open.
  static CInput_File FromBytes(std::string name, std::string bytes);
  // The same, sharing bytes that the caller also keeps, instead of copying them.
  static CInput_File Sharing(std::string name, std::shared_ptr<const std::string> bytes);

  bool IsOpen() const { return open; }
  EFailure Failure() const { return failure; }
  // The errno of the failed call, for EFailure::kSystem; 0 otherwise.
  int ErrorNumber() const { return errorNumber; }
  const std::string& Name() const { return name; }
  // Empty when not open.
  std::string_view Bytes() const { return shared ? std::string_view(*shared) : bytes; }
  // Hands the bytes read over to the caller; the input keeps none.
  std::string TakeBytes() {
    open = false;
    return shared ? std::string(*shared) : std::move(bytes);
  }

  // True when the name was found to be that file (device and inode) when it was read, even
  // if its contents were then refused: a file that Tarv cannot read is still the user's
  // input, and no output may empty it. False for a missing file and for FromBytes.
  bool IsFile(dev_t device, ino_t inode) const;

 private:
  void Identify(dev_t fileDevice, ino_t fileInode);
  void Refuse(EFailure why, int error = 0);
  void RefuseKind(mode_t mode);
  void ReadOpened(int descriptor, std::size_t stated);

  std::string name;
  std::string bytes;
  std::shared_ptr<const std::string> shared;  // in place of `bytes`, when sharing
  bool open = false;
  EFailure failure = EFailure::kNone;
  int errorNumber = 0;
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
};

}  // namespace Tarv
