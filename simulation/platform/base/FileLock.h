// An advisory, cross-process lock that serialises read-modify-write cycles on one file.
//
// The lock lives on a side file beside the target (".<name>.lock"), so that the target itself
// can be replaced by rename while the lock is held. Its directory is the target's as resolved
// inside the device root (RootedPath.h), so a symlinked directory never puts it outside. The kernel
// drops the lock when its holder exits, however it exits. A writer never goes on without the lock:
// when the side file can't be used (a symbolic link, not a regular file, unreadable, on a directory
// where it can't be made) or the lock is still held after the wait bound, no lock is had and the
// Error says why (ErrorKind::LockTimedOut, or LockHeld when no wait was asked for, with the
// holding process where the kernel tells it; System with the errno otherwise). The caller then
// writes nothing.
//
// An uncontended lock costs one open and one flock. A contended one waits in the kernel's queue
// (blocking flock, which hands the lock on far more evenly than retrying), on the calling
// thread: a timer aimed at that thread interrupts the wait at the bound. No thread is started.
// The timer's signal (SIGRTMAX - 1) gets a handler that does nothing, installed once per process
// and left in place; a wait drains its own pending signals before it returns.
//
// Only writers take it; readers need none, since every write replaces the file atomically.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/base/Expected.h"
#include "platform/base/UniqueFd.h"

namespace platform {

// How long a writer waits for the lock before its write fails. Far beyond any hold of a live
// writer (a locked cycle takes milliseconds, even with a loaded disk and machine): only a
// holder that is stopped, stuck or hung outlasts it. ZEPHLO_LOCK_TIMEOUT (seconds, decimals
// allowed) overrides it, for tests that need a holder to outlast it.
inline constexpr std::chrono::milliseconds kFileLockWait{30'000};
std::chrono::milliseconds fileLockWaitBound();

class FileLock {
 public:
  // Takes the lock on the side file of target, waiting for it up to `wait` (fileLockWaitBound()
  // when not given). Creates the directory and the side file when they are missing.
  static Expected<FileLock> take(const std::filesystem::path& target);
  static Expected<FileLock> take(const std::filesystem::path& target,
                                 std::chrono::milliseconds wait);
  // The same for the target `targetName` in the directory open at directoryFd (O_PATH is
  // enough), which the caller has resolved already.
  static Expected<FileLock> take(int directoryFd, const std::string& targetName,
                                 std::chrono::milliseconds wait);
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;
  ~FileLock();

  static std::filesystem::path sideFileOf(const std::filesystem::path& target);
  // The side file's name for a target's name: ".<name>.lock".
  static std::string sideNameOf(const std::string& targetName);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;  // closing it drops the lock
};

// The process that holds the flock on the file open at `fd`, from /proc/locks; pid 0 when the
// kernel doesn't say.
ErrorProcess lockHolderOf(int fd);

}  // namespace platform
