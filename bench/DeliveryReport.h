// One-way latency across processes: an observer process notes the moment a signal reached it
// and sends that moment back over a pipe; the poster, which noted the moment it posted, takes
// the difference. CLOCK_MONOTONIC is one clock for every process on the machine, so no round
// trip is needed and the way back is not counted.
//
// Header-only; used by signal_bench and its D-Bus peer.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

namespace zephlo::bench {

// steady_clock is CLOCK_MONOTONIC on Linux: the same clock in every process.
inline std::int64_t monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// In the observer, the moment a delivery is seen. One 8-byte write, atomic on a pipe, so many
// observers can share one pipe. False when the poster has gone.
inline bool reportDelivery(int reportFd) {
  const std::int64_t now = monotonicNs();
  ssize_t n;
  do {
    n = ::write(reportFd, &now, sizeof now);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof now);
}

// In the poster: waits for `count` reports and gives the latest moment among them (the slowest
// observer's delivery), or nullopt when they did not all come within timeoutMs.
inline std::optional<std::int64_t> awaitDeliveries(int reportFd, int count, int timeoutMs) {
  std::int64_t latest = 0;
  for (int i = 0; i < count; ++i) {
    pollfd pfd{reportFd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1) return std::nullopt;
    std::int64_t at = 0;
    if (::read(reportFd, &at, sizeof at) != static_cast<ssize_t>(sizeof at)) return std::nullopt;
    latest = std::max(latest, at);
  }
  return latest;
}

// In a child: tells the parent it is ready ('R') or could not get ready ('F'), once.
inline void signalReady(int readyFd, bool ready) {
  const char byte = ready ? 'R' : 'F';
  [[maybe_unused]] const ssize_t n = ::write(readyFd, &byte, 1);
}

// In the parent: true when `count` children said 'R' within timeoutMs.
inline bool awaitReady(int readyFd, int count, int timeoutMs) {
  for (int i = 0; i < count; ++i) {
    pollfd pfd{readyFd, POLLIN, 0};
    char byte = 0;
    if (::poll(&pfd, 1, timeoutMs) != 1 || ::read(readyFd, &byte, 1) != 1 || byte != 'R') {
      return false;
    }
  }
  return true;
}

}  // namespace zephlo::bench
