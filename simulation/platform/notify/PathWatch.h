// Tells, on the main run loop, when the directory at a path goes or comes back.
//
// One inotify instance watches every existing directory from "/" down to the path: on each
// ancestor the entry on the way to the path (made, removed, moved in or out), on the directory
// itself its own removal or move. A missing directory is awaited on its nearest existing
// ancestor, and each level, once made, is watched before the next is looked for, so a
// `mkdir -p` is followed down however fast it runs. Nothing is polled: between changes on that
// way the watch costs nothing.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/UniqueFd.h"
#include "platform/dispatch/RunLoop.h"

namespace platform {

class PathWatch {
 public:
  // present: a directory is at the path now, where none was or another one was (so true may
  // follow true: the directory was replaced); false: none is any more.
  using Handler = std::function<void(bool present)>;

  PathWatch(std::filesystem::path path, Handler changed);
  ~PathWatch();
  PathWatch(const PathWatch&) = delete;
  PathWatch& operator=(const PathWatch&) = delete;

  bool present() const { return present_; }
  // Whether the watch works, or an Error saying why nothing will be told (no inotify instance, no
  // watch left).
  Expected<void> watching() const;

 private:
  void arm();
  void take();

  std::vector<std::filesystem::path> levels_;  // "/", "/a", "/a/b", ..., the path
  std::vector<std::string> names_;             // names_[i]: the entry of levels_[i] on the way
  UniqueFd inotify_;
  RunLoop::SourceId source_ = 0;
  std::map<int, size_t> watches_;  // inotify watch -> its level
  bool present_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::optional<Error> failure_;
  Handler changed_;
};

}  // namespace platform
