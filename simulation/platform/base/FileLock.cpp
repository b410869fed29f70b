#include "platform/base/FileLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/base/RootedPath.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// After the bound the timer keeps firing at this interval, so that a signal landing between two
// flock calls can't leave the wait blocked for good.
constexpr std::chrono::milliseconds kTimerRepeat{50};

void ignoreTimer(int) {}

int timerSignal() {
  static const int signal = [] {
    const int s = SIGRTMAX - 1;
    struct sigaction action {};
    action.sa_handler = ignoreTimer;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked flock must return EINTR
    sigaction(s, &action, nullptr);
    return s;
  }();
  return signal;
}

timespec toTimespec(std::chrono::nanoseconds d) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
  t.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
  return t;
}

std::string seconds(std::chrono::milliseconds d) {
  char buf[32];
  if (d.count() % 1000 == 0) {
    std::snprintf(buf, sizeof buf, "%lld s", static_cast<long long>(d.count() / 1000));
  } else {
    std::snprintf(buf, sizeof buf, "%.3g s", static_cast<double>(d.count()) / 1000.0);
  }
  return buf;
}

// Without a timer (the process is out of them): try again and again, backing off to 10 ms.
bool pollForLock(int fd, Clock::time_point deadline) {
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}

// Blocks in flock until the lock is granted or the deadline has passed.
bool waitForLock(int fd, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  const int signal = timerSignal();
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigset_t previous;
  pthread_sigmask(SIG_UNBLOCK, &only, &previous);

  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signal;
  event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which this libc does not name
  timer_t timer{};
  bool granted = false;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
    granted = pollForLock(fd, deadline);
  } else {
    itimerspec schedule{};
    schedule.it_value = toTimespec(wait);
    schedule.it_interval = toTimespec(kTimerRepeat);
    ::timer_settime(timer, 0, &schedule, nullptr);
    for (;;) {
      if (::flock(fd, LOCK_EX) == 0) {
        granted = true;
        break;
      }
      if (errno != EINTR || Clock::now() >= deadline) break;
    }
    ::timer_delete(timer);
  }

  // Take back any of the timer's signals still pending for this thread, so that none
  // interrupts a later call of the host's.
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  const timespec zero{};
  while (::sigtimedwait(&only, nullptr, &zero) == signal) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return granted;
}

// Opens the side file `name` in `dir` and locks it; the descriptor holds the lock.
Expected<UniqueFd> lockSideFile(int dir, const std::string& name, std::chrono::milliseconds wait) {
  // O_NOFOLLOW: a symbolic link in the lock's place could point anywhere; O_NONBLOCK: a FIFO
  // there must not hang the open.
  constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  UniqueFd fd(::openat(dir, name.c_str(), O_RDWR | O_CREAT | flags, 0644));
  int e = errno;
  // A lock file made by another user may not be writable; flock needs only an open file.
  if (!fd && (e == EACCES || e == EPERM || e == EROFS)) {
    fd.reset(::openat(dir, name.c_str(), O_RDONLY | flags));
    if (!fd && errno != ENOENT) e = errno;  // missing: the first reason says why
  }
  if (!fd) {
    return Error{name,
                 "cannot open the lock file " + name + ": " +
                     (e == ELOOP ? std::string("it is a symbolic link") : std::strerror(e)),
                 e, ErrorKind::System};
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Error{name, "the lock file " + name + " is not a regular file"};
  }

  bool granted = ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
  if (!granted && errno == EWOULDBLOCK && wait.count() > 0) granted = waitForLock(fd.get(), wait);
  if (granted) return fd;
  e = errno;
  if (e == EWOULDBLOCK || e == EINTR) {
    ErrorProcess holder = lockHolderOf(fd.get());
    const std::string by = holder.describe();
    return Error{name,
                 "the writers' lock " + name + " is still held after " + seconds(wait) +
                     (by.empty() ? "" : " by " + by),
                 0, wait.count() > 0 ? ErrorKind::LockTimedOut : ErrorKind::LockHeld,
                 std::move(holder)};
  }
  return Error{name, "cannot lock " + name + ": " + std::strerror(e), e, ErrorKind::System};
}

}  // namespace

std::chrono::milliseconds fileLockWaitBound() {
  if (const char* text = std::getenv("ZEPHLO_LOCK_TIMEOUT")) {
    char* end = nullptr;
    const double s = std::strtod(text, &end);
    if (end != text && *end == '\0' && std::isfinite(s) && s >= 0 && s < 1e6) {
      return std::chrono::milliseconds(static_cast<long long>(std::llround(s * 1000)));
    }
  }
  return kFileLockWait;
}

std::string FileLock::sideNameOf(const std::string& targetName) {
  return "." + targetName + ".lock";
}

std::filesystem::path FileLock::sideFileOf(const std::filesystem::path& target) {
  return target.parent_path() / sideNameOf(target.filename().string());
}

Expected<FileLock> FileLock::take(const std::filesystem::path& target) {
  return take(target, fileLockWaitBound());
}

Expected<FileLock> FileLock::take(const std::filesystem::path& target,
                                  std::chrono::milliseconds wait) {
  const auto side = sideFileOf(target);
  const std::string name = side.filename().string();
  // The directory is resolved inside the device root and made when missing, as a write makes it.
  auto parent = openParentUnderRoot(side, true);
  if (!parent) {
    const int e = parent.error().code;
    return Error{name, "cannot open the lock file " + name + ": " + std::strerror(e), e,
                 ErrorKind::System};
  }
  ZEPHLO_TRY_ASSIGN(UniqueFd fd, lockSideFile(parent->directory.get(), name, wait));
  return FileLock(std::move(fd));
}

Expected<FileLock> FileLock::take(int directoryFd, const std::string& targetName,
                                  std::chrono::milliseconds wait) {
  ZEPHLO_TRY_ASSIGN(UniqueFd fd, lockSideFile(directoryFd, sideNameOf(targetName), wait));
  return FileLock(std::move(fd));
}

FileLock::~FileLock() = default;

ErrorProcess lockHolderOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> locks(std::fopen("/proc/locks", "re"),
                                                        std::fclose);
  if (!locks) return {};
  long exact = 0;
  long sameInode = 0;
  char line[256];
  while (!exact && std::fgets(line, sizeof line, locks.get())) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; waiters have "->" before the kind.
    const char* p = std::strchr(line, ':');
    if (!p) continue;
    ++p;
    while (*p == ' ') ++p;
    if (std::strncmp(p, "->", 2) == 0) continue;
    char kind[16];
    char mode[16];
    char access[16];
    long pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(p, "%15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &major, &minor,
                    &inode) != 7) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") != 0 || inode != st.st_ino || pid <= 0) continue;
    if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev)) {
      exact = pid;
    } else if (!sameInode) {
      sameInode = pid;  // overlay file systems may show another device than stat does
    }
  }
  const long holder = exact ? exact : sameInode;
  locks.reset();
  if (!holder) return {};
  ErrorProcess process{holder, {}};
  char commPath[64];
  std::snprintf(commPath, sizeof commPath, "/proc/%ld/comm", holder);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> comm(std::fopen(commPath, "re"), std::fclose);
  char name[64] = {};
  if (comm && std::fgets(name, sizeof name, comm.get())) {
    name[std::strcspn(name, "\n")] = '\0';
    process.name = name;
  }
  return process;
}

}  // namespace platform
