// The host's main run loop: the one thread on which every deliverable's code runs.
//
// It owns timers (delayed work on the main queue, dispatch_after) and file-descriptor sources
// (incoming signals), and accepts work handed over from other threads (post). Timers follow the
// loop's Clock; tests install a ManualClock and call runPending() after advancing it.
//
// Sources are kept in one epoll instance, registered once each, so a wait costs the same however
// many there are and a wake-up looks only at what is ready. It is made when the loop first waits
// (a look that does not wait, before then, is one poll), and made again in a child forked from
// the process (an epoll instance shared with the
// parent would carry both processes' registrations).
//
// All members but post() and stop() must be called on the loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/dispatch/Clock.h"

namespace platform {

class RunLoop {
 public:
  using Task = std::function<void()>;
  using SourceId = std::uint64_t;

  RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  ~RunLoop();

  // The process's main run loop.
  static RunLoop& main();

  void setClock(std::shared_ptr<Clock> clock);
  Clock& clock() const { return *clock_; }

  // Runs task once the clock reaches `when` (a time of clock()).
  void scheduleAt(Nanoseconds when, Task task);
  void scheduleAfter(Nanoseconds delay, Task task) {
    scheduleAt(clock_->now() + delay, std::move(task));
  }

  // Hands work to the loop from any thread; it runs on the loop's thread, in order.
  void post(Task task);

  // Calls onReadable on the loop's thread whenever fd is readable. The caller keeps the fd open
  // until it removes the source.
  SourceId addReadSource(int fd, Task onReadable);
  void removeSource(SourceId id);

  // Runs task once, just before the loop next waits for work (runPending never waits): what
  // only a process that waits needs is set up then, and a command that never waits pays nothing.
  void beforeWaiting(Task task);

  // Runs everything that is ready now (due timers, posted work, readable sources) without
  // waiting, until nothing more is ready. Returns how many tasks ran.
  int runPending();

  // Waits for and runs work until done() holds, stop() is called or `timeout` (real time) has
  // passed. Returns done() (true when no predicate is given and stop() ended it). done() is
  // asked after each round of work: after a wait, once the readable sources and whatever they
  // posted or made due have run; a source that became readable meanwhile runs on the next wait,
  // which then returns at once.
  bool runUntil(const std::function<bool()>& done,
                std::optional<std::chrono::milliseconds> timeout);

  // Runs until stop().
  void run() { runUntil(nullptr, std::nullopt); }
  // Ends the innermost runUntil/run; callable from any thread and from signal-safe contexts
  // that are not signal handlers. A stop that comes while no run is under way (another thread's,
  // just before the run starts) ends the next run at once rather than being lost.
  void stop();

  // While a timer's task runs: how long after the start of the loop's work it comes, that is its
  // delay added to the delay of the timer whose task scheduled it, and so on back to work that no
  // timer ran (which counts as the start). A run of chained timers thus reads as the delays its
  // code asked for, whatever time the work between them took. nullopt outside a timer.
  std::optional<Nanoseconds> runningTimerDelay() const { return runningDelay_; }

  std::size_t pendingTimers() const { return timers_.size(); }
  // When the earliest timer is due (a time of clock()); nullopt when none is pending.
  std::optional<Nanoseconds> nextTimerDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
  }

 private:
  struct Source {
    int fd;
    // Shared, so that running it costs no copy and it outlives its own removal while it runs.
    std::shared_ptr<const Task> onReadable;
  };
  bool runDueTimers();
  bool runPosted();
  // Runs posted work, due timers and readable sources until none is left. `sourcesJustRan`: the
  // caller has just waited and run the readable sources, so a first round that finds nothing
  // else to run need not ask the sources again.
  int runReady(bool sourcesJustRan);
  // Waits on the sources for up to timeoutMs (-1: forever) and runs the readable ones.
  bool pollSources(int timeoutMs);
  // The epoll instance of this process, with the wake-up and every source registered.
  int epollFd();
  void watchDescriptor(int fd);
  void unwatchDescriptor(int fd);

  struct Timer {
    Task task;
    Nanoseconds delay;  // from the start, as runningTimerDelay() gives it
  };

  std::shared_ptr<Clock> clock_;
  std::multimap<Nanoseconds, Timer> timers_;  // same-time timers keep their order
  std::optional<Nanoseconds> runningDelay_;
  std::map<SourceId, Source> sources_;
  std::map<int, int> descriptorUses_;  // descriptor -> sources on it, registered once
  std::vector<Task> beforeWaiting_;
  SourceId nextSource_ = 1;
  UniqueFd wakeFd_;  // eventfd: post() and stop() wake a waiting poll
  UniqueFd epoll_;
  unsigned epollForks_ = 0;  // the process's fork count when epoll_ was made
  std::mutex postedMutex_;
  std::vector<Task> posted_;
  std::atomic<bool> stopRequested_{false};
};

}  // namespace platform
