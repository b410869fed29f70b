#include "platform/dispatch/RunLoop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace platform {
namespace {

// How many times this process has been forked from its ancestors: a child's count is one more
// than its parent's was, which tells a RunLoop that its epoll instance is the parent's.
std::atomic<unsigned>& forkCount() {
  static std::atomic<unsigned> count{0};
  return count;
}

void countFork() { forkCount().fetch_add(1, std::memory_order_relaxed); }

}  // namespace

RunLoop::RunLoop()
    : clock_(std::make_shared<SteadyClock>()), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  static const bool counting = ::pthread_atfork(nullptr, nullptr, countFork) == 0;
  (void)counting;
}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Never destroyed: objects torn down at exit (the notify centre) still remove their sources.
  static RunLoop* loop = new RunLoop;
  return *loop;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

void RunLoop::scheduleAt(Nanoseconds when, Task task) {
  const Nanoseconds delay = std::max(when - clock_->now(), Nanoseconds(0));
  timers_.emplace(when, Timer{std::move(task), runningDelay_.value_or(Nanoseconds(0)) + delay});
}

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
  }
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_.get(), &one, sizeof one);
}

void RunLoop::stop() {
  stopRequested_ = true;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_.get(), &one, sizeof one);
}

RunLoop::SourceId RunLoop::addReadSource(int fd, Task onReadable) {
  SourceId id = nextSource_++;
  sources_.emplace(id, Source{fd, std::make_shared<const Task>(std::move(onReadable))});
  if (++descriptorUses_[fd] == 1) watchDescriptor(fd);
  return id;
}

void RunLoop::removeSource(SourceId id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return;
  const int fd = it->second.fd;
  sources_.erase(it);
  auto uses = descriptorUses_.find(fd);
  if (uses != descriptorUses_.end() && --uses->second == 0) {
    descriptorUses_.erase(uses);
    unwatchDescriptor(fd);
  }
}

int RunLoop::epollFd() {
  const unsigned forks = forkCount().load(std::memory_order_relaxed);
  if (epoll_ && epollForks_ == forks) return epoll_.get();
  // None yet, or the parent's, inherited: this process's own, with every source on it.
  epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
  epollForks_ = forks;
  if (!epoll_) return -1;
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = wakeFd_.get();
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, wakeFd_.get(), &wake);
  for (const auto& [fd, uses] : descriptorUses_) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event);
  }
  return epoll_.get();
}

void RunLoop::watchDescriptor(int fd) {
  // Without a current instance, the one made when the sources are first looked at has them all.
  if (!epoll_ || epollForks_ != forkCount().load(std::memory_order_relaxed)) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event);
}

void RunLoop::unwatchDescriptor(int fd) {
  if (!epoll_ || epollForks_ != forkCount().load(std::memory_order_relaxed)) return;
  // Already gone from the instance when the descriptor was closed first: nothing to do.
  ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
}

bool RunLoop::runDueTimers() {
  bool ran = false;
  // Timers scheduled by a running timer for "now" run in the same pass, after those already due.
  while (!timers_.empty() && timers_.begin()->first <= clock_->now()) {
    auto node = timers_.extract(timers_.begin());
    // Put back on the way out, thrown through or not: a timer may run inside another's task.
    struct Restore {
      std::optional<Nanoseconds>& slot;
      std::optional<Nanoseconds> saved;
      ~Restore() { slot = saved; }
    } restore{runningDelay_, std::exchange(runningDelay_, node.mapped().delay)};
    node.mapped().task();
    ran = true;
  }
  return ran;
}

bool RunLoop::runPosted() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(postedMutex_);
    batch.swap(posted_);
  }
  for (auto& task : batch) task();
  return !batch.empty();
}

bool RunLoop::pollSources(int timeoutMs) {
  // With no source, a look that does not wait has nothing to find: posted work is taken from
  // its queue, not from the wake-up.
  if (timeoutMs == 0 && sources_.empty()) return false;
  constexpr int kEvents = 16;  // more ready at once are taken by the next look
  int readable[kEvents];
  int count = 0;
  if (timeoutMs == 0 && (!epoll_ || epollForks_ != forkCount().load(std::memory_order_relaxed))) {
    // A loop that has not waited yet (a command that only drains it, most often) looks once
    // with poll rather than making an epoll instance it may never wait on.
    std::vector<pollfd> fds;
    fds.reserve(descriptorUses_.size());
    for (const auto& [fd, uses] : descriptorUses_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 0) <= 0) return false;
    for (const auto& fd : fds) {
      if ((fd.revents & (POLLIN | POLLERR | POLLHUP)) && count < kEvents) readable[count++] = fd.fd;
    }
  } else {
    const int epoll = epollFd();
    if (epoll < 0) return false;
    epoll_event events[kEvents];
    int n = ::epoll_wait(epoll, events, kEvents, timeoutMs);
    if (n <= 0) return false;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == wakeFd_.get()) {
        std::uint64_t wakes = 0;
        [[maybe_unused]] auto r = ::read(wakeFd_.get(), &wakes, sizeof wakes);
      } else if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
        readable[count++] = events[i].data.fd;
      }
    }
  }
  if (count == 0) return false;
  // In the order the sources were added, as a scan of them all would run them.
  SourceId inline_[kEvents];
  std::vector<SourceId> more;
  int due = 0;
  for (const auto& [id, source] : sources_) {
    if (std::find(readable, readable + count, source.fd) == readable + count) continue;
    if (due < kEvents) {
      inline_[due++] = id;
    } else {
      more.push_back(id);
    }
  }
  bool ran = false;
  auto run = [&](SourceId id) {
    // A callback may have removed this source (or others) meanwhile.
    auto it = sources_.find(id);
    if (it == sources_.end()) return;
    auto callback = it->second.onReadable;  // the source may remove itself while running
    (*callback)();
    ran = true;
  };
  for (int i = 0; i < due; ++i) run(inline_[i]);
  for (SourceId id : more) run(id);
  return ran;
}

int RunLoop::runPending() { return runReady(false); }

int RunLoop::runReady(bool sourcesJustRan) {
  int rounds = 0;
  for (;;) {
    bool ran = runPosted();
    ran = runDueTimers() || ran;
    // Sources just run leave nothing for another look unless other work ran since: what they
    // made readable themselves is found by the next wait at once.
    if (!(sourcesJustRan && !ran)) ran = pollSources(0) || ran;
    sourcesJustRan = false;
    if (!ran) break;
    ++rounds;
  }
  return rounds;
}

bool RunLoop::runUntil(const std::function<bool()>& done,
                       std::optional<std::chrono::milliseconds> timeout) {
  const auto start = std::chrono::steady_clock::now();
  bool sourcesJustRan = false;
  for (;;) {
    runReady(sourcesJustRan);
    if (done && done()) return true;
    if (stopRequested_) {
      stopRequested_ = false;
      return !done;
    }
    long long waitMs = -1;
    if (timeout) {
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (elapsed >= *timeout) return done ? done() : false;
      waitMs = (*timeout - elapsed).count();
    }
    if (!timers_.empty() && clock_->advancesByItself()) {
      auto untilNext = timers_.begin()->first - clock_->now();
      long long ms = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(untilNext).count() + 1);
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    if (waitMs != 0 && !beforeWaiting_.empty()) {
      // What they set up may have work ready at once: look again before waiting.
      auto tasks = std::move(beforeWaiting_);
      beforeWaiting_.clear();
      for (auto& task : tasks) task();
      continue;
    }
    sourcesJustRan = pollSources(static_cast<int>(std::min<long long>(waitMs, INT_MAX)));
  }
}

void RunLoop::beforeWaiting(Task task) { beforeWaiting_.push_back(std::move(task)); }

}  // namespace platform
