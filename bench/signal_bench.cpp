// One signal from post to delivery in another process, against the least the kernel needs to
// wake another process, and against the other ways a program could signal one.
//
// One way (DeliveryReport.h: the observer notes the moment of delivery, the poster the moment
// before it posted; manual time is the difference for the slowest observer). Each subject runs
// in turns with its floor, whose time and the ratio come as counters (floor_us, x_floor):
// - BM_SignalFanOut/N: the parent posts one name on its SocketNotifyCenter; N observer
//   processes on the same device root each have a callback for it. /1 and /8.
// - BM_DatagramFanOutFloor/N: the floor. The parent sends one byte over a
//   socketpair(AF_UNIX, SOCK_DGRAM) to each of N receiver processes in turn, each blocked in
//   recv. For /8 that is eight sequential sends, the least a poster with eight observers does.
// - BM_InotifyOneWay: a peer. The parent touches a file (utimensat) that one observer watches
//   with inotify (IN_ATTRIB).
// - BM_DbusOneWay: a peer, when built with libdbus-1 and a session bus is named
//   (DBUS_SESSION_BUS_ADDRESS): a D-Bus signal through the bus daemon to one subscriber.
//
// - BM_PostPastStalledObservers: the poster's own time for one post of a name whose one
//   observer is stopped (SIGSTOP, so its queue fills and stays full) and whose other one was
//   killed: what a post costs when no observer reads it.
//
// A name's directory of 21,000 entries, in the parent alone, each post by a centre of its own
// (as a process that has not posted before):
// - BM_FirstPostAmongDeadRegistrations/21000: sockets of the centre's naming whose processes are
//   gone; the post that finds and removes them.
// - BM_NextPostAfterDeadRegistrations/21000: the next post there, once they are gone.
// - BM_PostAmongForeignFiles/21000: regular files named like registrations, which a post passes
//   over and leaves.
//
// Round trip (the parent waits for an answer, so each iteration carries two signals and the
// one_way counter is half of it):
// - BM_SignalRoundTrip: the parent posts "bench.ping" and runs its run loop until "bench.pong"
//   arrives; a child observes the ping and posts the pong.
// - BM_DatagramRoundTripFloor: one byte sent and echoed over a socketpair with a forked echo
//   child, blocking calls on both sides.
//
// Every child is forked in main() before the parent opens any notify centre or run-loop source
// (a child would otherwise inherit them), is told to die with the parent, and is killed and
// reaped when the benchmarks are done.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/DeliveryReport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/SocketNotifyCenter.h"
#if ZEPHLO_BENCH_DBUS
#include "bench/DbusSignal.h"
#endif

namespace {

using zephlo::bench::awaitDeliveries;
using zephlo::bench::awaitReady;
using zephlo::bench::monotonicNs;
using zephlo::bench::reportDelivery;
using zephlo::bench::signalReady;

constexpr std::string_view kPing = "bench.ping";
constexpr std::string_view kPong = "bench.pong";
// Observed by the first fan-out observer only, and by all of them.
constexpr std::string_view kFanOne = "bench.fan1";
constexpr std::string_view kFanAll = "bench.fan8";
// Observed by one stopped observer and one killed one.
constexpr std::string_view kStalled = "bench.stalled";
constexpr int kFanOut = 8;
// How long one delivery or round trip may take before the benchmark gives up (a lost signal).
constexpr std::chrono::milliseconds kRoundTripTimeout{2000};
constexpr int kDeliveryTimeoutMs = 2000;
constexpr int kReadyTimeoutMs = 5000;

// In a forked child: die with the parent, even if it is killed before it can reap us.
void dieWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the parent was already gone
}

// The round-trip floor's child: echoes every datagram back until killed.
[[noreturn]] void runEchoChild(int fd) {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ::_exit(1);
    if (::send(fd, buffer, static_cast<size_t>(n), 0) < 0) ::_exit(1);
  }
}

// The one-way floor's child: reports the moment each datagram arrives.
[[noreturn]] void runDatagramReceiver(int fd, int readyFd, int reportFd) {
  signalReady(readyFd, true);
  char buffer[64];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !reportDelivery(reportFd)) ::_exit(1);
  }
}

// The round trip's child: answers every ping with a pong, on its own centre over the same root.
[[noreturn]] void runPongChild(const std::filesystem::path& root, int readyFd) {
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root));
  platform::darwinNotifyCenter().addObserver(
      kPing, [](std::string_view) { (void)platform::darwinNotifyCenter().post(kPong); });
  // Registered: from now on a ping posted anywhere on the root reaches us.
  signalReady(readyFd, true);
  platform::RunLoop::main().run();
  ::_exit(0);
}

// A fan-out observer: reports each delivery of kFanAll (and, for the first one, of kFanOne).
[[noreturn]] void runFanObserver(const std::filesystem::path& root, bool first, int readyFd,
                                 int reportFd) {
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root));
  auto report = [reportFd](std::string_view) {
    if (!reportDelivery(reportFd)) ::_exit(0);
  };
  platform::darwinNotifyCenter().addObserver(kFanAll, report);
  if (first) platform::darwinNotifyCenter().addObserver(kFanOne, report);
  signalReady(readyFd, true);
  platform::RunLoop::main().run();
  ::_exit(0);
}

// An observer of kStalled that the parent stops or kills once it is ready.
[[noreturn]] void runStalledObserver(const std::filesystem::path& root, int readyFd) {
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root));
  platform::darwinNotifyCenter().addObserver(kStalled, [](std::string_view) {});
  signalReady(readyFd, true);
  platform::RunLoop::main().run();
  ::_exit(0);
}

// The inotify peer's observer: reports each change of the watched file's attributes.
[[noreturn]] void runInotifyObserver(const std::string& path, int readyFd, int reportFd) {
  const int fd = ::inotify_init1(IN_CLOEXEC);
  const bool watching = fd >= 0 && ::inotify_add_watch(fd, path.c_str(), IN_ATTRIB) >= 0;
  signalReady(readyFd, watching);
  if (!watching) ::_exit(1);
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !reportDelivery(reportFd)) ::_exit(1);
  }
}

// A pipe whose ends the parent and the children share; closed when it goes.
struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    for (int fd : {read, write}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

// Every child process and the parent's side of each exchange.
class Peers {
 public:
  explicit Peers(const std::filesystem::path& root) : root_(root) {}
  Peers(const Peers&) = delete;
  Peers& operator=(const Peers&) = delete;
  ~Peers() { stop(); }

  // Forks every child and waits until each is ready. False (with a message) when one could not
  // be started; the D-Bus peer is optional and only noted when missing.
  bool start() {
    if (!ready_.open() || !fanReports_.open() || !datagramReports_.open() ||
        !inotifyReports_.open() || !dbusReports_.open()) {
      return fail("pipe");
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) return fail("socketpair");
    if (!fork([&] { runEchoChild(pair[1]); })) return fail("fork");
    ::close(pair[1]);
    echoFd_ = pair[0];
    if (!datagramRoundTrip()) return fail("echo child did not answer");

    for (int i = 0; i < kFanOut; ++i) {
      if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return fail("socketpair");
      }
      if (!fork([&] { runDatagramReceiver(pair[1], ready_.write, datagramReports_.write); })) {
        return fail("fork");
      }
      ::close(pair[1]);
      receiverFds_.push_back(pair[0]);
    }
    if (!awaitReady(ready_.read, kFanOut, kReadyTimeoutMs)) return fail("receivers not ready");

    if (!fork([&] { runPongChild(root_, ready_.write); })) return fail("fork");
    for (int i = 0; i < kFanOut; ++i) {
      if (!fork([&] { runFanObserver(root_, i == 0, ready_.write, fanReports_.write); })) {
        return fail("fork");
      }
    }
    if (!awaitReady(ready_.read, 1 + kFanOut, kReadyTimeoutMs)) {
      return fail("signal observers did not get ready");
    }

    for (int signal : {SIGSTOP, SIGKILL}) {
      if (!fork([&] { runStalledObserver(root_, ready_.write); }) ||
          !awaitReady(ready_.read, 1, kReadyTimeoutMs)) {
        return fail("stalled observer did not get ready");
      }
      ::kill(pids_.back(), signal);
    }

    touchFile_ = (root_ / "inotify-touched").string();
    if (int fd = ::open(touchFile_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644); fd >= 0) {
      ::close(fd);
    }
    if (!fork([&] { runInotifyObserver(touchFile_, ready_.write, inotifyReports_.write); }) ||
        !awaitReady(ready_.read, 1, kReadyTimeoutMs)) {
      return fail("inotify observer did not get ready");
    }

    startDbus();

    // Only now the parent's own centre and its run-loop source.
    previous_ =
        platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root_));
    platform::darwinNotifyCenter().addObserver(kPong, [this](std::string_view) { ++pongs_; });
    if (!signalRoundTrip()) return fail("signal child did not answer");
    // The poster is a host whose loop has waited, and so watches the names' directories, as a
    // long-lived one does: whether the pong came before the first wait must not decide it.
    platform::RunLoop::main().runUntil(nullptr, std::chrono::milliseconds(1));
    return true;
  }

  // Kills and reaps every child and closes the parent's centre; safe to call twice.
  void stop() {
    for (pid_t& pid : pids_) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    pids_.clear();
    for (int fd : receiverFds_) ::close(fd);
    receiverFds_.clear();
    if (echoFd_ >= 0) ::close(echoFd_);
    echoFd_ = -1;
#if ZEPHLO_BENCH_DBUS
    dbusPoster_.reset();
#endif
    if (previous_) platform::setDarwinNotifyCenter(std::move(previous_));
  }

  // One ping and its echo over the socketpair, blocking on both sides.
  bool datagramRoundTrip() {
    const char ping = 'p';
    char pong = 0;
    return ::send(echoFd_, &ping, 1, 0) == 1 && ::recv(echoFd_, &pong, 1, 0) == 1;
  }

  // One ping posted and the run loop run until the child's pong has been delivered.
  bool signalRoundTrip() {
    const std::uint64_t target = pongs_ + 1;
    (void)platform::darwinNotifyCenter().post(kPing);
    return platform::RunLoop::main().runUntil([&] { return pongs_ >= target; }, kRoundTripTimeout);
  }

  // The one-way exchanges: nanoseconds from just before the post to the slowest observer's
  // delivery, or nullopt when a delivery did not come.
  std::optional<std::int64_t> signalFanOut(int observers) {
    const std::int64_t start = monotonicNs();
    (void)platform::darwinNotifyCenter().post(observers == 1 ? kFanOne : kFanAll);
    return since(start, awaitDeliveries(fanReports_.read, observers, kDeliveryTimeoutMs));
  }

  void postToStalledObservers() { (void)platform::darwinNotifyCenter().post(kStalled); }

  std::optional<std::int64_t> datagramFanOut(int receivers) {
    const char byte = 'p';
    const std::int64_t start = monotonicNs();
    for (int i = 0; i < receivers; ++i) {
      if (::send(receiverFds_[static_cast<std::size_t>(i)], &byte, 1, 0) != 1) return std::nullopt;
    }
    return since(start, awaitDeliveries(datagramReports_.read, receivers, kDeliveryTimeoutMs));
  }

  std::optional<std::int64_t> inotifyTouch() {
    const std::int64_t start = monotonicNs();
    if (::utimensat(AT_FDCWD, touchFile_.c_str(), nullptr, 0) != 0) return std::nullopt;
    return since(start, awaitDeliveries(inotifyReports_.read, 1, kDeliveryTimeoutMs));
  }

  bool dbusReady() const { return dbusReady_; }

  std::optional<std::int64_t> dbusSignal() {
#if ZEPHLO_BENCH_DBUS
    const std::int64_t start = monotonicNs();
    if (!dbusPoster_->post()) return std::nullopt;
    return since(start, awaitDeliveries(dbusReports_.read, 1, kDeliveryTimeoutMs));
#else
    return std::nullopt;
#endif
  }

 private:
  static std::optional<std::int64_t> since(std::int64_t start, std::optional<std::int64_t> end) {
    if (!end) return std::nullopt;
    return *end - start;
  }

  // Forks a child that runs body (which never returns). False when fork failed.
  bool fork(const std::function<void()>& body) {
    const pid_t self = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dieWithParent(self);
      body();
      ::_exit(1);
    }
    pids_.push_back(pid);
    return true;
  }

  void startDbus() {
#if ZEPHLO_BENCH_DBUS
    if (!zephlo::bench::dbus::busNamed()) return;
    if (!fork([&] { zephlo::bench::dbus::runObserver(ready_.write, dbusReports_.write); })) return;
    if (!awaitReady(ready_.read, 1, kReadyTimeoutMs)) {
      std::fprintf(stderr, "signal_bench: the D-Bus observer could not subscribe\n");
      return;
    }
    dbusPoster_ = std::make_unique<zephlo::bench::dbus::Poster>();
    dbusReady_ = dbusPoster_->connect();
    if (!dbusReady_) std::fprintf(stderr, "signal_bench: cannot connect to the D-Bus bus\n");
#endif
  }

  bool fail(const char* what) {
    std::fprintf(stderr, "signal_bench: %s\n", what);
    return false;
  }

  std::filesystem::path root_;
  std::vector<pid_t> pids_;
  Pipe ready_;
  Pipe fanReports_;
  Pipe datagramReports_;
  Pipe inotifyReports_;
  Pipe dbusReports_;
  int echoFd_ = -1;
  std::vector<int> receiverFds_;
  std::string touchFile_;
  bool dbusReady_ = false;
#if ZEPHLO_BENCH_DBUS
  std::unique_ptr<zephlo::bench::dbus::Poster> dbusPoster_;
#endif
  std::uint64_t pongs_ = 0;
  std::unique_ptr<platform::DarwinNotifyCenter> previous_;
};
Peers* peers = nullptr;

// One-way latency: the iteration's wall-clock time over the two messages it carries.
void setOneWay(benchmark::State& state) {
  state.counters["one_way"] = benchmark::Counter(
      2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SignalRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    if (!peers->signalRoundTrip()) {
      state.SkipWithError("a pong did not arrive in time");
      break;
    }
  }
  setOneWay(state);
}

void BM_DatagramRoundTripFloor(benchmark::State& state) {
  for (auto _ : state) {
    if (!peers->datagramRoundTrip()) {
      state.SkipWithError("the echo failed");
      break;
    }
  }
  setOneWay(state);
}

// A one-way exchange as runPaired wants it: its seconds, or negative when a delivery was lost.
double seconds(std::optional<std::int64_t> ns) { return ns ? static_cast<double>(*ns) * 1e-9 : -1; }

// Each one-way subject runs in turns with its datagram floor (runPaired): the x_floor counter is
// the ratio over the same moments. The floor also runs alone.

void BM_DatagramFanOutFloor(benchmark::State& state) {
  const int receivers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const double s = seconds(peers->datagramFanOut(receivers));
    if (s < 0) {
      state.SkipWithError("a datagram did not come");
      break;
    }
    state.SetIterationTime(s);
  }
}

void BM_SignalFanOut(benchmark::State& state) {
  const int observers = static_cast<int>(state.range(0));
  zephlo::bench::runPaired(
      state, [&] { return seconds(peers->datagramFanOut(observers)); },
      [&] { return seconds(peers->signalFanOut(observers)); }, "a delivery did not come");
}

void BM_InotifyOneWay(benchmark::State& state) {
  zephlo::bench::runPaired(
      state, [] { return seconds(peers->datagramFanOut(1)); },
      [] { return seconds(peers->inotifyTouch()); }, "the inotify event did not come");
}

void BM_DbusOneWay(benchmark::State& state) {
  if (!peers->dbusReady()) {
    state.SkipWithError(ZEPHLO_BENCH_DBUS ? "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS)"
                                          : "built without libdbus-1");
    return;
  }
  zephlo::bench::runPaired(
      state, [] { return seconds(peers->datagramFanOut(1)); },
      [] { return seconds(peers->dbusSignal()); }, "the D-Bus signal did not come");
}

void BM_PostPastStalledObservers(benchmark::State& state) {
  for (auto _ : state) peers->postToStalledObservers();
}

// A name directory holding `entries` registrations whose processes are gone: sockets bound in the
// centre's naming pattern and closed, as a killed observer leaves them. `foreign` makes regular
// files instead, which are nobody's registration. Returns the directory, or an empty path.
std::filesystem::path fillWithDeadEntries(const std::filesystem::path& root, std::string_view name,
                                          int entries, bool foreign) {
  const auto dir = root / "var/run/notify" / platform::SocketNotifyCenter::directoryNameFor(name);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return {};
  bool ok = true;
  for (int i = 0; i < entries && ok; ++i) {
    char file[64];
    std::snprintf(file, sizeof file, "%d-%016x", 4000000 + i, static_cast<unsigned>(i));
    if (foreign) {
      const int fd = ::openat(dirFd, file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ok = fd >= 0 && ::close(fd) == 0;
      continue;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", dirFd, file);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
  }
  ::close(dirFd);
  return ok ? dir : std::filesystem::path();
}

// One post, by a process that has not posted before (a fresh centre), into a name directory of
// N dead registrations: the post that finds them (and removes them).
void BM_FirstPostAmongDeadRegistrations(benchmark::State& state) {
  zephlo::bench::ScratchRoot root;
  for (auto _ : state) {
    if (fillWithDeadEntries(root.path(), "bench.dead", static_cast<int>(state.range(0)), false)
            .empty()) {
      state.SkipWithError("could not make the dead registrations");
      break;
    }
    platform::SocketNotifyCenter center(root.path());
    state.SetIterationTime(zephlo::bench::timed([&] {
      (void)center.post("bench.dead");
      return true;
    }));
  }
}

// The next process's post into the same directory, once the first post has been there.
void BM_NextPostAfterDeadRegistrations(benchmark::State& state) {
  zephlo::bench::ScratchRoot root;
  if (fillWithDeadEntries(root.path(), "bench.dead", static_cast<int>(state.range(0)), false)
          .empty()) {
    state.SkipWithError("could not make the dead registrations");
    return;
  }
  (void)platform::SocketNotifyCenter(root.path()).post("bench.dead");
  for (auto _ : state) {
    platform::SocketNotifyCenter center(root.path());
    state.SetIterationTime(zephlo::bench::timed([&] {
      (void)center.post("bench.dead");
      return true;
    }));
  }
}

// A fresh centre's post into a directory of N regular files: entries that are no registration
// and are left alone, so every process that posts there passes over them.
void BM_PostAmongForeignFiles(benchmark::State& state) {
  zephlo::bench::ScratchRoot root;
  if (fillWithDeadEntries(root.path(), "bench.foreign", static_cast<int>(state.range(0)), true)
          .empty()) {
    state.SkipWithError("could not make the files");
    return;
  }
  for (auto _ : state) {
    platform::SocketNotifyCenter center(root.path());
    state.SetIterationTime(zephlo::bench::timed([&] {
      (void)center.post("bench.foreign");
      return true;
    }));
  }
}

// The parent sleeps while it waits, so only wall-clock time says anything.
BENCHMARK(BM_SignalFanOut)->Arg(1)->Arg(kFanOut)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatagramFanOutFloor)
    ->Arg(1)
    ->Arg(kFanOut)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InotifyOneWay)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DbusOneWay)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignalRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatagramRoundTripFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostPastStalledObservers)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPostAmongDeadRegistrations)
    ->Arg(21000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextPostAfterDeadRegistrations)
    ->Arg(21000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostAmongForeignFiles)->Arg(21000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  zephlo::bench::ScratchRoot root;
  Peers all(root.path());
  peers = &all;
  if (!all.start()) return 1;

  zephlo::bench::FloorRatioReporter reporter(std::vector<zephlo::bench::FloorPair>{
      {"BM_SignalFanOut/1", "BM_DatagramFanOutFloor/1"},
      {"BM_SignalFanOut/8", "BM_DatagramFanOutFloor/8"},
      {"BM_InotifyOneWay", "BM_DatagramFanOutFloor/1"},
      {"BM_DbusOneWay", "BM_DatagramFanOutFloor/1"},
      {"BM_SignalRoundTrip", "BM_DatagramRoundTripFloor"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);

  all.stop();
  benchmark::Shutdown();
  return 0;
}
