#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace Tarv {

// The one sink for every text Tarv writes. A channel writes to its file while that file is
// open and in good order; otherwise to the console (standard output), unless it is silent,
// in which case the text is dropped. The rule is applied anew for every text.
class COutput_Channel {
 public:
  COutput_Channel();
  ~COutput_Channel();
  COutput_Channel(const COutput_Channel&) = delete;
  COutput_Channel& operator=(const COutput_Channel&) = delete;

  // Creates or empties the file and writes to it in binary mode from now on. A file that
  // cannot be created (or whose name holds a zero byte) leaves the channel unopened.
  void Open(const std::string& fileName);

  // Makes this channel write into the file that `other` has open, so that two channels
  // naming the same file add to it in the order of their writes. `other` must outlive this.
  void ShareFileOf(COutput_Channel& other);

  // Writes the whole text, zero bytes included, by the routing rule.
  void Write(std::string_view text);

  // Pushes buffered bytes to the file; the owner calls it once when the run is over.
  void Flush();

  void SetSilent(bool isSilent) { silent = isSilent; }
  bool IsOpen() const { return open; }

 private:
  bool open = false;
  bool silent = false;
  std::unique_ptr<std::ofstream> fileStream;
  std::ostream* target;  // fileStream, or the stream of the channel this one shares
};

// Writes `text` and returns the channel, so that one expression writes a chain of texts.
COutput_Channel& operator<<(COutput_Channel& channel, std::string_view text);

}  // namespace Tarv
