// One signal from post to delivery in another process, against a plain datagram ping-pong.
//
// - BM_SignalRoundTrip: the parent posts "bench.ping" on its SocketNotifyCenter and runs its
//   main run loop until "bench.pong" is delivered; a child process on the same device root
//   observes "bench.ping" and posts "bench.pong" from its callback. One iteration is one round
//   trip, i.e. two signals; the one_way counter is half of it.
// - BM_DatagramRoundTripFloor: the same exchange over a socketpair(AF_UNIX, SOCK_DGRAM) with a
//   forked echo child and blocking send/recv on both sides: the least two processes pay to
//   wake each other with a datagram.
//
// Both children are forked in main() before the parent opens any notify centre or run-loop
// source (a child would otherwise inherit the parent's sockets and sources), are told to die
// with the parent, and are killed and reaped when the benchmarks are done.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "dispatch/RunLoop.h"
#include "notify/SocketNotifyCenter.h"

namespace {

constexpr std::string_view kPing = "bench.ping";
constexpr std::string_view kPong = "bench.pong";
// How long one round trip may take before the benchmark gives up (a lost signal).
constexpr std::chrono::milliseconds kRoundTripTimeout{2000};
constexpr int kReadyTimeoutMs = 5000;

// In a forked child: die with the parent, even if it is killed before it can reap us.
void dieWithParent(pid_t parent) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the parent was already gone
}

// The floor's child: echoes every datagram back until killed.
[[noreturn]] void runEchoChild(int fd) {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ::_exit(1);
    if (::send(fd, buffer, static_cast<size_t>(n), 0) < 0) ::_exit(1);
  }
}

// The signal's child: answers every ping with a pong, on its own centre over the same root.
[[noreturn]] void runNotifyChild(const std::filesystem::path& root, int readyFd) {
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root));
  platform::darwinNotifyCenter().addObserver(
      kPing, [](std::string_view) { platform::darwinNotifyCenter().post(kPong); });
  // Registered: from now on a ping posted anywhere on the root reaches us.
  const char ready = 'R';
  if (::write(readyFd, &ready, 1) != 1) ::_exit(1);
  ::close(readyFd);
  platform::RunLoop::main().run();
  ::_exit(0);
}

// The two children and the parent's side of each exchange.
class Peers {
 public:
  explicit Peers(const std::filesystem::path& root) : root_(root) {}
  Peers(const Peers&) = delete;
  Peers& operator=(const Peers&) = delete;
  ~Peers() { stop(); }

  // Forks both children and waits until each has answered once. False (with a message) when a
  // child could not be started.
  bool start() {
    const pid_t self = ::getpid();

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) return fail("socketpair");
    echoPid_ = ::fork();
    if (echoPid_ < 0) return fail("fork");
    if (echoPid_ == 0) {
      dieWithParent(self);
      ::close(pair[0]);
      runEchoChild(pair[1]);
    }
    ::close(pair[1]);
    echoFd_ = pair[0];
    // The first exchange is the echo child's sign of life.
    if (!datagramRoundTrip()) return fail("echo child did not answer");

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return fail("pipe");
    notifyPid_ = ::fork();
    if (notifyPid_ < 0) return fail("fork");
    if (notifyPid_ == 0) {
      dieWithParent(self);
      ::close(echoFd_);
      ::close(ready[0]);
      runNotifyChild(root_, ready[1]);
    }
    ::close(ready[1]);
    pollfd pfd{ready[0], POLLIN, 0};
    char byte = 0;
    const bool readyNow = ::poll(&pfd, 1, kReadyTimeoutMs) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!readyNow) return fail("signal child did not get ready");

    // Only now the parent's own centre and its run-loop source.
    previous_ =
        platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(root_));
    platform::darwinNotifyCenter().addObserver(kPong, [this](std::string_view) { ++pongs_; });
    if (!signalRoundTrip()) return fail("signal child did not answer");
    return true;
  }

  // Kills and reaps both children and closes the parent's centre; safe to call twice.
  void stop() {
    for (pid_t* pid : {&notifyPid_, &echoPid_}) {
      if (*pid <= 0) continue;
      ::kill(*pid, SIGKILL);
      while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      *pid = -1;
    }
    if (echoFd_ >= 0) ::close(echoFd_);
    echoFd_ = -1;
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
    platform::darwinNotifyCenter().post(kPing);
    return platform::RunLoop::main().runUntil([&] { return pongs_ >= target; }, kRoundTripTimeout);
  }

 private:
  bool fail(const char* what) {
    std::fprintf(stderr, "signal_bench: %s\n", what);
    return false;
  }

  std::filesystem::path root_;
  pid_t echoPid_ = -1;
  pid_t notifyPid_ = -1;
  int echoFd_ = -1;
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

// The parent sleeps while it waits, so only wall-clock time says anything.
BENCHMARK(BM_SignalRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DatagramRoundTripFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  zephlo::bench::ScratchRoot root;
  Peers both(root.path());
  peers = &both;
  if (!both.start()) return 1;

  zephlo::bench::FloorRatioReporter reporter(std::vector<zephlo::bench::FloorPair>{
      {"BM_SignalRoundTrip", "BM_DatagramRoundTripFloor"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);

  both.stop();
  benchmark::Shutdown();
  return 0;
}
