// What the benchmark programs share: a scratch device root, subject and floor measured in turns,
// and a console reporter that follows Google Benchmark's table with each benchmark's time as a
// multiple of its floor (the least the operating system needs to do the same job).
//
// The scratch directory is the tests' own (tests/support/TempDir.h, in zephlo_test_fixtures,
// which every benchmark links); the rest is header-only.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

namespace zephlo::bench {

// A fresh directory under /tmp, which must be a real disk for the write figures to mean
// anything, removed with everything in it when the object goes.
class ScratchRoot : public test::TempDir {
 public:
  ScratchRoot() : TempDir("zephlo-bench", "/tmp") {}
};

// Seconds that fn() takes on the wall clock; negative when it reports failure (returns false).
template <class Fn>
double timed(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = fn();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return ok ? took.count() : -1;
}

// Seconds that the program argv[0] takes as a whole process, its standard output to /dev/null;
// negative when it cannot start or does not exit 0.
inline double timedProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const double seconds = timed([&] {
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return false;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  });
  posix_spawn_file_actions_destroy(&actions);
  return seconds;
}

// A subject and its floor in turns, one of each per iteration and in alternating order, so that
// a drift of the machine (a busy disk, a neighbour's build) falls on both alike instead of on
// whichever ran in the quieter minute. Each callable does its job once and returns the seconds
// it took (negative on failure). The iteration's time is the subject's (use manual time); the
// counters are the floor's time per iteration in microseconds ("floor_us") and the ratio of the
// subject's total to the floor's ("x_floor").
template <class Floor, class Subject>
void runPaired(benchmark::State& state, Floor&& floor, Subject&& subject, const char* failure) {
  double floorTotal = 0;
  double subjectTotal = 0;
  bool floorFirst = false;
  for (auto _ : state) {
    floorFirst = !floorFirst;
    const double first = floorFirst ? floor() : subject();
    const double second = floorFirst ? subject() : floor();
    const double f = floorFirst ? first : second;
    const double s = floorFirst ? second : first;
    if (f < 0 || s < 0) {
      state.SkipWithError(failure);
      return;
    }
    floorTotal += f;
    subjectTotal += s;
    state.SetIterationTime(s);
  }
  if (floorTotal <= 0) return;
  state.counters["floor_us"] =
      benchmark::Counter(floorTotal * 1e6, benchmark::Counter::kAvgIterations);
  state.counters["x_floor"] = subjectTotal / floorTotal;
}

// "subject takes `ratio` times floor"; floorScale multiplies the floor first (a subject that
// does the floor's job n times is compared with n floors).
struct FloorPair {
  std::string subject;
  std::string floor;
  double floorScale = 1;
};

// The usual console table, then one line per pair: both wall-clock times per iteration and
// their ratio. With repetitions the median is used; without, the single run.
class FloorRatioReporter final : public benchmark::ConsoleReporter {
 public:
  explicit FloorRatioReporter(std::vector<FloorPair> pairs)
      : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) record(run);
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    bool header = false;
    for (const FloorPair& pair : pairs_) {
      auto subject = seconds_.find(pair.subject);
      auto floor = seconds_.find(pair.floor);
      if (subject == seconds_.end() || floor == seconds_.end()) continue;
      if (!header) {
        out << "\nAgainst the floor (wall-clock time per iteration"
            << (anyMedian_ ? ", medians" : "") << "):\n";
        header = true;
      }
      const double floorSeconds = floor->second.seconds * pair.floorScale;
      char line[256];
      std::snprintf(line, sizeof line, "  %-34s %11.3f us   floor %11.3f us%s   x %.2f\n",
                    pair.subject.c_str(), subject->second.seconds * 1e6, floorSeconds * 1e6,
                    pair.floorScale == 1 ? "" : scaleNote(pair.floorScale).c_str(),
                    subject->second.seconds / floorSeconds);
      out << line;
    }
  }

 private:
  struct Figure {
    double seconds = 0;
    bool median = false;
  };

  static std::string key(const Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

  static std::string scaleNote(double scale) {
    char note[32];
    std::snprintf(note, sizeof note, " (x%g)", scale);
    return note;
  }

  void record(const Run& run) {
    if (run.error_occurred) return;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    if (run.run_type == Run::RT_Aggregate && !median) return;
    Figure& figure = seconds_[key(run)];
    if (figure.median && !median) return;  // a median, once seen, wins over single runs
    figure.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    figure.median = median;
    anyMedian_ = anyMedian_ || median;
  }

  std::vector<FloorPair> pairs_;
  std::map<std::string, Figure> seconds_;
  bool anyMedian_ = false;
};

}  // namespace zephlo::bench
