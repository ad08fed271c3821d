// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tarv {

// A file opened for writing by descriptor, with its own buffer. Opening never empties the
// file, so that the owner can first check which file it is (an input, standard output, the
// other channel's file) and only then empty it. Once a write has failed, the writer stays
// failed and takes no more bytes.
class CFile_Writer {
 public:
  CFile_Writer() = default;
  // Writes what is buffered, then closes; failures at this point are of no use to anyone.
  ~CFile_Writer();
  CFile_Writer(const CFile_Writer&) = delete;
  CFile_Writer& operator=(const CFile_Writer&) = delete;

  // Opens the named file for writing, creating it when it does not exist. False when it
  // cannot be opened (a missing folder, a folder, no permission, a zero byte in the name).
  bool Open(const std::string& fileName);

  // True when this open made the file.
  bool Created() const { return created; }
  // The open file's device and inode; false when there is no open file.
  bool Identify(std::uint64_t& device, std::uint64_t& inode) const;
  // True when the open file is that device and inode.
  bool IsFile(std::uint64_t device, std::uint64_t inode) const;
  bool IsSameFileAs(const CFile_Writer& other) const;
  // True when the open file is the one standard output writes to.
  bool IsStandardOutput() const;

  // True when the open file is a regular file.
  bool IsRegular() const;
  // Empties a regular file (other kinds have nothing to empty). False when that fails.
  bool Empty();
  // Drops what is buffered and empties the file again, writing on from its start: a text
  // that failed after some of it was written leaves the file as empty as it began.
  bool Discard();
  // Closes and removes the file that this open created; does nothing for one that was there.
  void RemoveCreated();

  // Buffers or writes the bytes; false once any write has failed.
  bool Write(std::string_view bytes);
  // Writes what is buffered; false once any write has failed.
  bool Flush();
  bool Good() const { return !failed; }

 private:
  void OpenThroughLink();
  void WriteOut(std::string_view bytes);
  void Close();

  int descriptor = -1;
  bool created = false;
  bool failed = false;
  std::string name;  // as opened, to remove a file that this open created
  std::string buffer;
  std::size_t bufferSize = 0;
};

}  // namespace Tarv
