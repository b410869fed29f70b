// The clock that the main run loop's timers follow: the system's steady clock in hosts, a manual
// clock in tests, so that no test sleeps to see delayed work run.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

using Nanoseconds = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary origin.
  virtual Nanoseconds now() const = 0;
  // Whether waiting for real time makes this clock advance.
  virtual bool advancesByItself() const = 0;
};

class SteadyClock final : public Clock {
 public:
  Nanoseconds now() const override {
    return std::chrono::duration_cast<Nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  bool advancesByItself() const override { return true; }
};

// Time moves only when the test says so. Single-threaded, like the loop that reads it.
class ManualClock final : public Clock {
 public:
  Nanoseconds now() const override { return now_; }
  bool advancesByItself() const override { return false; }
  void advance(Nanoseconds by) { now_ += by; }

 private:
  Nanoseconds now_{0};
};

}  // namespace platform
