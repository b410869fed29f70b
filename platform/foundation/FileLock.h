// An advisory, cross-process lock that serialises read-modify-write cycles on one file.
//
// The lock lives on a side file beside the target (".<name>.lock"), so that the target itself
// can be replaced by rename while the lock is held. The kernel drops the lock when its holder
// exits, however it exits. Waiting is bounded: when the lock can't be had in time the caller
// goes on unlocked, because a write must never hang the host. An uncontended lock costs one
// open and one flock; a contended one waits in the kernel's queue through a short-lived helper
// thread (flock itself has no timeout).
//
// Only writers take it; readers need none, since every write replaces the file atomically.
#pragma once

#include <chrono>
#include <filesystem>

namespace platform {

inline constexpr std::chrono::milliseconds kFileLockWait{2000};

class FileLock {
 public:
  // Tries to lock the side file of target for at most `wait`. Creates the directory and the
  // side file when they are missing.
  explicit FileLock(const std::filesystem::path& target,
                    std::chrono::milliseconds wait = kFileLockWait);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return held_; }

  static std::filesystem::path sideFileOf(const std::filesystem::path& target);

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace platform
