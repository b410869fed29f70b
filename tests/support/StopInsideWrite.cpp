/*
 * Freezes a child process at a moment when a temporary file of its own making lies in a directory.
 * An inotify watch reports the creation, SIGSTOP halts the writer, and a second look at the
 * directory decides whether the stop came in time.
 */
#include "tests/support/StopInsideWrite.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zephlo::test {
namespace {

// A line never comes for this long only when something hangs; it bounds a broken test.
constexpr int kHangBoundMs = 120'000;

bool isTemporary(const char* name) { return name[0] == '.' && std::strstr(name, ".tmp-"); }

}  // namespace

// A directory that can't be opened counts as 0.
size_t temporariesIn(const std::filesystem::path& directory) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(directory, ec)) {
    if (isTemporary(e.path().filename().c_str())) ++n;
  }
  return n;
}

// On true the writer is left stopped, for the caller to continue or kill.
bool stopInsideWrite(ChildProcess& writer, const std::filesystem::path& directory, int attempts) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  bool stopped = false;
  if (::inotify_add_watch(fd, directory.c_str(), IN_CREATE) >= 0) {
    alignas(inotify_event) char buffer[8192];
    // Only batches of events that include a temporary file use up an attempt.
    for (int seen = 0; seen < attempts && !stopped;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kHangBoundMs) <= 0) break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) continue;
        break;
      }
      bool created = false;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && isTemporary(event->name)) created = true;
        // Events vary in length: the name's padded size, len, follows the fixed part.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (!created) continue;
      ++seen;
      writer.kill(SIGSTOP);
      if (!writer.waitUntilStopped()) break;
      // The writer may have finished with the file before the signal landed; now that it is
      // stopped, the answer can't change under it.
      if (temporariesIn(directory) > 0) {
        stopped = true;
      } else {
        writer.kill(SIGCONT);
      }
    }
  }
  ::close(fd);
  return stopped;
}

}  // namespace zephlo::test
