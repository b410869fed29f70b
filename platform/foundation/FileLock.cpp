#include "foundation/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

std::filesystem::path FileLock::sideFileOf(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".lock");
}

FileLock::FileLock(const std::filesystem::path& target, std::chrono::milliseconds wait) {
  const auto side = sideFileOf(target);
  std::error_code ec;
  std::filesystem::create_directories(side.parent_path(), ec);
  fd_ = ::open(side.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A lock file made by another user may not be writable; flock needs only an open file.
  if (fd_ < 0) fd_ = ::open(side.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) return;

  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    return;
  }
  // Contended: wait in the kernel's queue of the lock, which hands it on far more evenly than
  // retrying would (a holder that locks again at once would starve a retrying waiter). flock
  // has no timeout, so a helper thread blocks on a second descriptor of the same open file and
  // this thread waits for it for a bounded time. Given up, the helper drops the lock as soon as
  // it gets it, by closing the last descriptor.
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    bool granted = false;
    bool abandoned = false;
    int fd = -1;
  };
  auto state = std::make_shared<Wait>();
  state->fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (state->fd < 0) return;
  std::thread([state] {
    int rc;
    do {
      rc = ::flock(state->fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    std::lock_guard lock(state->mutex);
    if (rc == 0 && !state->abandoned) {
      state->granted = true;
    } else {
      ::close(state->fd);
      state->fd = -1;
    }
    state->done.notify_one();
  }).detach();

  std::unique_lock lock(state->mutex);
  if (state->done.wait_for(lock, wait, [&] { return state->granted; })) {
    held_ = true;  // the lock belongs to the open file; fd_ keeps it after the dup is closed
    ::close(state->fd);
    state->fd = -1;
  } else {
    state->abandoned = true;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace platform
