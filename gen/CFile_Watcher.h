// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Tarv {

// Waits for files to be saved. It watches the folders that hold them, not the files, so
// that an editor that saves by writing a new file and renaming it over the old one is seen
// too, and so is a file that does not exist yet. When even the folder is missing, the
// nearest one above it that exists is watched, so that the folder's appearance is seen. A
// file that is a symbolic link is watched where it points as well as where the link is.
class CFile_Watcher {
 public:
  // What the system said, as errno, when it would not watch.
  class WatchFailed {
   public:
    explicit WatchFailed(int errorNumber) : error(errorNumber) {}
    int ErrorNumber() const { return error; }

   private:
    int error;
  };

  // Why WaitForChange returned.
  enum class EChange {
    kSaved,  // a watched file was written, created, renamed or removed
    kLost,   // changes may have been lost (the system's queue of them overflowed, or a
             // watched folder was moved or removed): any of the files may have changed
  };

  // Throws WatchFailed when the system gives no watcher.
  CFile_Watcher();
  ~CFile_Watcher();
  CFile_Watcher(const CFile_Watcher&) = delete;
  CFile_Watcher& operator=(const CFile_Watcher&) = delete;

  // Watches these files from now on, in place of the earlier ones; a folder watched before
  // stays watched, so no change to it is lost in between. Returns true when a folder is
  // watched that was not before: a change made there before this call was not seen, and
  // the files should be read again. Throws WatchFailed when a folder cannot be watched.
  bool Watch(const std::vector<std::string>& files);
  // Returns once one of the files has been written, created, renamed or removed, or changes
  // may have been lost, and then the files were left alone for a moment, so that one save
  // is seen once. Call Watch again before the next wait: a moved folder is watched anew.
  EChange WaitForChange();

 private:
  // True when events wait to be read, within timeoutMs (-1: for ever).
  bool Pending(int timeoutMs) const;
  // Reads the events that wait: kSaved when one names a watched file, else kLost when one
  // tells of lost changes, else nothing.
  std::optional<EChange> ReadEvents();

  int fd;
  std::map<int, std::set<std::string>> namesByWatch;
};

}  // namespace Tarv
