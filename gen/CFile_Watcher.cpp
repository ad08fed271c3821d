// SPDX-License-Identifier: MIT
#include "gen/CFile_Watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace Tarv {

namespace {

constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO |
                                  IN_MOVED_FROM | IN_MOVE_SELF | IN_DELETE_SELF;
// After one of these the folder watched is no longer the one the path names, or events
// were dropped: nothing tells which file changed.
constexpr std::uint32_t kLostEvents =
    IN_Q_OVERFLOW | IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT;
// Editors write a file in several steps; the last one is taken once this long has passed.
constexpr int kQuietMs = 100;
// As many links as the system itself follows before it gives up on a loop.
constexpr int kMaxLinks = 40;

struct CWatch_Point {
  std::filesystem::path folder;
  std::string name;
};

// The folder to watch for `file`, and the name in it that changes when the file does: the
// file's own folder and name, or, when that folder is missing, the nearest folder above it
// that exists and the name of the missing one in it.
CWatch_Point WatchPointOf(const std::filesystem::path& file) {
  CWatch_Point point{file.has_parent_path() ? file.parent_path() : ".", file.filename().string()};
  std::error_code unused;
  while (!std::filesystem::is_directory(point.folder, unused) && point.folder != "." &&
         point.folder != point.folder.root_path()) {
    point.name = point.folder.filename().string();
    point.folder = point.folder.has_parent_path() ? point.folder.parent_path() : ".";
  }
  return point;
}

// The watch points of `file` and, when it is a symbolic link, of each file the links lead
// to: a save of the file pointed to changes the texts as much as a new link does.
std::vector<CWatch_Point> WatchPointsOf(const std::filesystem::path& file) {
  std::vector<CWatch_Point> points{WatchPointOf(file)};
  std::filesystem::path at = file;
  std::error_code error;
  for (int links = 0; links < kMaxLinks && std::filesystem::is_symlink(at, error); ++links) {
    const std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (error) break;
    at = target.is_absolute() ? target : at.parent_path() / target;
    points.push_back(WatchPointOf(at));
  }
  return points;
}

}  // namespace

CFile_Watcher::CFile_Watcher() : fd(inotify_init1(IN_CLOEXEC)) {
  if (fd < 0) throw WatchFailed(errno);
}

CFile_Watcher::~CFile_Watcher() { ::close(fd); }

bool CFile_Watcher::Watch(const std::vector<std::string>& files) {
  // Adding a folder already watched gives its watch back, with the events it holds; a path
  // that now names another folder gives a new one.
  std::map<int, std::set<std::string>> watched;
  for (const std::string& file : files) {
    for (const CWatch_Point& point : WatchPointsOf(file)) {
      const int watch = inotify_add_watch(fd, point.folder.c_str(), kEvents | IN_ONLYDIR);
      if (watch < 0) throw WatchFailed(errno);
      watched[watch].insert(point.name);
    }
  }
  bool added = false;
  for (const auto& [watch, names] : watched) added = added || namesByWatch.count(watch) == 0;
  // A folder that was removed has lost its watch already; the call then fails harmlessly.
  for (const auto& [watch, names] : namesByWatch) {
    if (watched.count(watch) == 0) inotify_rm_watch(fd, watch);
  }
  namesByWatch = std::move(watched);
  return added;
}

CFile_Watcher::EChange CFile_Watcher::WaitForChange() {
  std::optional<EChange> change;
  while (!change) {
    if (Pending(-1)) change = ReadEvents();
  }
  while (Pending(kQuietMs)) {
    const std::optional<EChange> more = ReadEvents();
    if (more == EChange::kSaved) change = more;
  }
  return *change;
}

bool CFile_Watcher::Pending(int timeoutMs) const {
  pollfd ready{fd, POLLIN, 0};
  const int polled = ::poll(&ready, 1, timeoutMs);
  if (polled < 0 && errno != EINTR) throw WatchFailed(errno);
  return polled > 0;
}

std::optional<CFile_Watcher::EChange> CFile_Watcher::ReadEvents() {
  alignas(inotify_event) char buffer[16 * 1024];
  const ssize_t length = ::read(fd, buffer, sizeof buffer);
  if (length < 0) {
    if (errno == EINTR || errno == EAGAIN) return std::nullopt;
    throw WatchFailed(errno);
  }
  std::optional<EChange> change;
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    const auto names = namesByWatch.find(event->wd);
    // The overflow is the one event of no watch; any other of a watch dropped is stale.
    if (names == namesByWatch.end()) {
      if ((event->mask & IN_Q_OVERFLOW) != 0) change = EChange::kLost;
    } else if (event->len > 0 && names->second.count(event->name) > 0) {
      return EChange::kSaved;
    } else if ((event->mask & kLostEvents) != 0) {
      change = EChange::kLost;
    }
  }
  return change;
}

}  // namespace Tarv
