// One run of the zephlo host under the fault injector (tests/support/fault_inject.c): what it
// printed, how it ended, and what the injector counted and logged.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephlo::test {

// What the injector does in a run.
struct Fault {
  enum Kind { None, FailCall, KillBefore, FailAllocation } kind = None;
  long at = 0;                   // the call's or allocation's number, from 1
  int error = 0;                 // FailCall: the errno
  std::string describe() const;  // "EIO at call 12", "SIGKILL before call 12", "allocation 40"
};

struct HostRun {
  int status = -1;  // exit status, or -signal
  bool hung = false;
  std::string out;
  std::string err;
  long calls = 0;  // numbered calls made (all of them, when the process ran to its end)
  long allocations = 0;
  std::string log;  // with logAll, every numbered call; else the injected fault's line
};

struct HostOptions {
  Fault fault;
  bool logAll = false;
  std::filesystem::path scratch;  // where the counts and the log are kept (a directory of its own)
  std::chrono::seconds bound{120};  // only against a hang
};

// The moment time() gives every run, so history lines are the same bytes each time.
constexpr long kFixedTime = 1767225600;  // 2026-01-01 00:00:00 UTC

// Whether this build has the injector (not with sanitizers, whose runtime owns malloc).
bool haveInjector();

// zephlo with these arguments (--root is the caller's), the injector preloaded, TZ=UTC.
HostRun runHost(const std::vector<std::string>& args, const HostOptions& options);

// One numbered call as the full log gives it.
struct LoggedCall {
  long number = 0;
  std::string name;
  bool interruptible = false;  // may fail with EINTR
  std::string line;            // the whole line, for reports
};
std::vector<LoggedCall> parseCallLog(const std::string& log);

}  // namespace zephlo::test
