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

// The system's steady clock, moved on at will: a one-shot command's own clock. Waiting still
// advances it, so real waits keep their length; skipTo() lets the command run a timer due later
// at once instead of waiting for it, while every timer still runs in its order. Only the loop's
// thread moves it.
class SkippingClock final : public Clock {
 public:
  Nanoseconds now() const override { return steady_.now() + ahead_; }
  bool advancesByItself() const override { return true; }
  // Moves the clock on to `when`, if that is later than now.
  void skipTo(Nanoseconds when) {
    const Nanoseconds current = now();
    if (when > current) ahead_ += when - current;
  }
  // How far the clock has been moved ahead of real time.
  Nanoseconds ahead() const { return ahead_; }

 private:
  SteadyClock steady_;
  Nanoseconds ahead_{0};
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
