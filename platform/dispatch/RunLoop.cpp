/*
 * Runs posted tasks, due timers and readable descriptors on one thread, sleeping in poll() when
 * none is ready. runUntil() repeats runPending() until its condition, a stop or the timeout ends
 * it, and works out how long each sleep may last. post() and stop() write to an eventfd that every
 * poll also watches, which ends a sleep early. Only the posted queue has a mutex, so timers,
 * sources and before-waiting tasks must be touched from the loop's own thread.
 */
#include "platform/dispatch/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

RunLoop::RunLoop()
    : clock_(std::make_shared<SteadyClock>()), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
  // Never destroyed: objects torn down at exit (the notify centre) still remove their sources.
  static RunLoop* loop = new RunLoop;
  return *loop;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  clock_ = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

void RunLoop::scheduleAt(Nanoseconds when, Task task) { timers_.emplace(when, std::move(task)); }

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
  sources_.emplace(id, Source{fd, std::move(onReadable)});
  return id;
}

void RunLoop::removeSource(SourceId id) { sources_.erase(id); }

bool RunLoop::runDueTimers() {
  bool ran = false;
  // Timers scheduled by a running timer for "now" run in the same pass, after those already due.
  while (!timers_.empty() && timers_.begin()->first <= clock_->now()) {
    auto node = timers_.extract(timers_.begin());
    node.mapped()();
    ran = true;
  }
  return ran;
}

bool RunLoop::runPosted() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(postedMutex_);
    // Taken under the lock but run without it, so a task may call post() itself; what it posts
    // waits for the next batch.
    batch.swap(posted_);
  }
  for (auto& task : batch) task();
  return !batch.empty();
}

bool RunLoop::pollSources(int timeoutMs) {
  std::vector<pollfd> fds;
  std::vector<SourceId> ids;
  fds.reserve(sources_.size() + 1);
  fds.push_back({wakeFd_.get(), POLLIN, 0});
  for (const auto& [id, source] : sources_) {
    fds.push_back({source.fd, POLLIN, 0});
    ids.push_back(id);
  }
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  if (n <= 0) return false;
  if (fds[0].revents & POLLIN) {
    std::uint64_t count = 0;
    // Resets the eventfd's counter; left nonzero, it would make every later poll return at once.
    [[maybe_unused]] auto r = ::read(wakeFd_.get(), &count, sizeof count);
  }
  bool ran = false;
  for (size_t i = 1; i < fds.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
    // A callback may have removed this source (or others) meanwhile.
    auto it = sources_.find(ids[i - 1]);
    if (it == sources_.end()) continue;
    Task callback = it->second.onReadable;  // the source may remove itself while running
    callback();
    ran = true;
  }
  return ran;
}

int RunLoop::runPending() {
  int rounds = 0;
  for (;;) {
    bool ran = runPosted();
    // The call stands left of ||, so it runs even when `ran` is already true.
    ran = runDueTimers() || ran;
    ran = pollSources(0) || ran;
    if (!ran) break;
    ++rounds;
  }
  return rounds;
}

// A stop request returns true without a condition and false with one, and is used up by that
// return. The timeout follows the real steady clock, not clock_, so it still runs out under a
// manual clock.
bool RunLoop::runUntil(const std::function<bool()>& done,
                       std::optional<std::chrono::milliseconds> timeout) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    runPending();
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
      // The cast drops the fraction, so one is added: a timer 2.4 ms away gives 3. Waiting 0 ms
      // for the last fraction would spin.
      long long ms = std::max<long long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(untilNext).count() + 1);
      waitMs = waitMs < 0 ? ms : std::min(waitMs, ms);
    }
    // Skipped when the wait is 0, as the loop isn't about to sleep. Each task runs once.
    if (waitMs != 0 && !beforeWaiting_.empty()) {
      // What they set up may have work ready at once: look again before waiting.
      auto tasks = std::move(beforeWaiting_);
      beforeWaiting_.clear();
      for (auto& task : tasks) task();
      continue;
    }
    pollSources(static_cast<int>(std::min<long long>(waitMs, INT_MAX)));
  }
}

void RunLoop::beforeWaiting(Task task) { beforeWaiting_.push_back(std::move(task)); }

}  // namespace platform
