#include "platform/notify/PathWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// On an ancestor: its entries coming and going (filtered to the one on the way), and itself.
constexpr std::uint32_t kAncestorMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// On the directory itself: only its own going; what happens inside it is not this watch's.
constexpr std::uint32_t kSelfMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

Error cannotWatch(const std::filesystem::path& path) {
  const int e = errno;
  return Error{path.string(), "cannot watch " + path.string() + ": " + std::strerror(e), e,
               ErrorKind::System};
}

}  // namespace

Expected<void> PathWatch::watching() const {
  if (failure_) return *failure_;
  return {};
}

PathWatch::PathWatch(std::filesystem::path path, Handler changed) : changed_(std::move(changed)) {
  path = std::filesystem::absolute(path).lexically_normal();
  std::filesystem::path level;
  for (const auto& part : path) {
    if (part.empty()) continue;  // the trailing "" of "/a/b/"
    if (!levels_.empty()) names_.push_back(part.string());
    level /= part;
    levels_.push_back(level);
  }
  inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify_) {
    failure_ = cannotWatch(path);
    struct stat st {};
    present_ = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return;
  }
  arm();
  source_ = RunLoop::main().addReadSource(inotify_.get(), [this] { take(); });
}

PathWatch::~PathWatch() {
  if (source_) RunLoop::main().removeSource(source_);
}

void PathWatch::arm() {
  for (const auto& [wd, level] : watches_) ::inotify_rm_watch(inotify_.get(), wd);
  watches_.clear();
  present_ = false;
  failure_.reset();
  // Top down, each level watched before the next is looked at: a level made after that look is
  // an event on the level above.
  const size_t last = levels_.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    const int wd = ::inotify_add_watch(inotify_.get(), levels_[i].c_str(),
                                       i == last ? kSelfMask : kAncestorMask);
    if (wd < 0) {
      // Missing (or not a directory): the level above tells when it comes. Anything else (no
      // watch left, no permission) means nothing will be told.
      if (errno != ENOENT && errno != ENOTDIR) {
        failure_ = cannotWatch(levels_[i]);
      }
      return;
    }
    watches_[wd] = i;
  }
  // Watched, then looked at: a change after the look is an event.
  struct stat st {};
  if (::stat(levels_[last].c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    present_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
  }
}

void PathWatch::take() {
  alignas(inotify_event) char buffer[8192];
  bool relevant = false;
  bool replaced = false;
  for (;;) {
    const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        relevant = true;
        continue;
      }
      auto it = watches_.find(event->wd);
      if (it == watches_.end()) continue;  // a watch removed by the last arm
      const size_t level = it->second;
      // An ancestor's other entries (a busy /tmp) are none of this watch's business.
      if (event->len > 0 && level < names_.size() && names_[level] != event->name) continue;
      relevant = true;
      // The directory itself removed or moved out, and so replaced if one is there now: its
      // inode number may well be the old one's, freed and taken again.
      const bool self = level + 1 == levels_.size() && event->len == 0;
      const bool entry = level + 2 == levels_.size() && event->len > 0 &&
                         (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO));
      if ((self && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) || entry) {
        replaced = true;
      }
    }
  }
  if (!relevant) return;
  const bool was = present_;
  const dev_t device = device_;
  const ino_t inode = inode_;
  arm();
  const bool same = was && !replaced && device == device_ && inode == inode_;
  if (present_ == was && (!present_ || same)) return;
  if (changed_) changed_(present_);
}

}  // namespace platform
