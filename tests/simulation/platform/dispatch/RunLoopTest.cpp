// The main run loop under a manual clock: delayed work runs when its time comes and not before,
// in order; work handed over from other threads and readable descriptors run on the loop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/base/UniqueFd.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/dispatch.h"

namespace {

using namespace std::chrono_literals;

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>();
    platform::RunLoop::main().setClock(clock_);
  }
  void TearDown() override {
    platform::RunLoop::main().runPending();
    platform::RunLoop::main().setClock(nullptr);
  }
  std::shared_ptr<platform::ManualClock> clock_;
};

// A pipe: its read end `in`, its write end `out`.
struct Pipe {
  platform::UniqueFd in;
  platform::UniqueFd out;
};
Pipe makePipe(int flags = 0) {
  int fds[2] = {-1, -1};
  EXPECT_EQ(::pipe2(fds, flags), 0);
  return {platform::UniqueFd(fds[0]), platform::UniqueFd(fds[1])};
}

// A source on `in` that takes one byte each time it runs and counts the bytes in `reads`.
platform::RunLoop::SourceId addCountingSource(platform::RunLoop& loop, int in, int& reads) {
  return loop.addReadSource(in, [in, &reads] {
    char c;
    if (::read(in, &c, 1) == 1) ++reads;
  });
}

// A one-shot command's clock: skipping to the next timer runs it at once, in order, with a timer
// a timer makes taking its place; time never goes back.
TEST(SkippingClockTest, SkippingToEachTimerRunsThemAllInOrder) {
  auto clock = std::make_shared<platform::SkippingClock>();
  auto& loop = platform::RunLoop::main();
  loop.setClock(clock);
  std::vector<std::string> ran;
  const auto start = clock->now();
  loop.scheduleAfter(800ms, [&] { ran.push_back("0.8 s"); });
  loop.scheduleAfter(500ms, [&] {
    ran.push_back("0.5 s");
    loop.scheduleAfter(100ms, [&] { ran.push_back("0.5 s + 0.1 s"); });
  });
  while (auto next = loop.nextTimerDue()) {
    clock->skipTo(*next);
    loop.runPending();
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"0.5 s", "0.5 s + 0.1 s", "0.8 s"}));
  EXPECT_GE(clock->now() - start, platform::Nanoseconds(800ms));
  const auto now = clock->now();
  clock->skipTo(start);
  EXPECT_GE(clock->now(), now);
  loop.setClock(nullptr);
}

TEST_F(RunLoopTest, DelayedWorkRunsAtItsTimeInOrder) {
  std::vector<std::string> ran;
  auto& loop = platform::RunLoop::main();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [&] { ran.push_back("0.5 s"); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 800 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [&] { ran.push_back("0.8 s"); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), dispatch_get_main_queue(),
                 [&] { ran.push_back("0.5 s, second"); });

  loop.runPending();
  clock_->advance(499ms);
  loop.runPending();
  EXPECT_TRUE(ran.empty());
  clock_->advance(1ms);
  loop.runPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"0.5 s", "0.5 s, second"}));
  clock_->advance(300ms);
  loop.runPending();
  EXPECT_EQ(ran.size(), 3u);
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

// What a timer's effects say of their delay: the delays asked for along the chain of timers that
// led to it, however late each ran; nothing outside a timer.
TEST_F(RunLoopTest, ARunningTimerKnowsTheDelaysThatLedToIt) {
  auto& loop = platform::RunLoop::main();
  std::vector<std::pair<std::string, platform::Nanoseconds>> seen;
  auto note = [&](std::string what) { seen.emplace_back(what, *loop.runningTimerDelay()); };
  EXPECT_FALSE(loop.runningTimerDelay());
  loop.scheduleAfter(500ms, [&] {
    note("first");
    loop.scheduleAfter(300ms, [&] {
      note("chained");
      loop.scheduleAfter(0ms, [&] { note("at once, from the chained one"); });
    });
  });
  clock_->advance(200ms);
  loop.scheduleAfter(100ms, [&] { note("asked later, from outside"); });
  clock_->advance(500ms);  // both run late
  loop.runPending();
  EXPECT_FALSE(loop.runningTimerDelay());
  clock_->advance(300ms);
  loop.runPending();
  using V = std::vector<std::pair<std::string, platform::Nanoseconds>>;
  EXPECT_EQ(seen, (V{{"asked later, from outside", 100ms},
                     {"first", 500ms},
                     {"chained", 800ms},
                     {"at once, from the chained one", 800ms}}));
  EXPECT_FALSE(loop.runningTimerDelay());
}

TEST_F(RunLoopTest, WorkPostedFromAnotherThreadRunsOnTheLoop) {
  auto& loop = platform::RunLoop::main();
  const auto loopThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread poster([&] { loop.post([&] { ranOn = std::this_thread::get_id(); }); });
  EXPECT_TRUE(loop.runUntil([&] { return ranOn != std::thread::id(); }, 5000ms));
  poster.join();
  EXPECT_EQ(ranOn, loopThread);
}

TEST_F(RunLoopTest, ReadableDescriptorWakesTheLoopUntilRemoved) {
  auto& loop = platform::RunLoop::main();
  const auto [in, out] = makePipe();
  ASSERT_TRUE(in && out);
  int reads = 0;
  auto id = addCountingSource(loop, in.get(), reads);
  ASSERT_EQ(::write(out.get(), "x", 1), 1);
  EXPECT_TRUE(loop.runUntil([&] { return reads == 1; }, 5000ms));
  loop.removeSource(id);
  ASSERT_EQ(::write(out.get(), "y", 1), 1);
  loop.runPending();
  EXPECT_EQ(reads, 1);
}

// Sources on one descriptor each run in the order they were added; a source removed by an
// earlier one's callback in the same round does not run.
TEST_F(RunLoopTest, ReadableSourcesRunInTheOrderAddedAndARemovedOneDoesNot) {
  auto& loop = platform::RunLoop::main();
  const auto [in, out] = makePipe(O_NONBLOCK);
  ASSERT_TRUE(in && out);
  std::vector<std::string> ran;
  auto source = [&](const char* name) {
    return [&ran, &in, name] {
      char c;
      [[maybe_unused]] auto n = ::read(in.get(), &c, 1);  // the first to run takes the byte
      ran.push_back(name);
    };
  };
  platform::RunLoop::SourceId third = 0;
  auto first = loop.addReadSource(in.get(), source("first"));
  auto second = loop.addReadSource(in.get(), [&, run = source("second")] {
    run();
    loop.removeSource(third);
  });
  third = loop.addReadSource(in.get(), source("third"));
  ASSERT_EQ(::write(out.get(), "x", 1), 1);
  loop.runUntil([&] { return !ran.empty(); }, std::chrono::seconds(60));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  // The descriptor stays watched while one source is left on it.
  loop.removeSource(first);
  ran.clear();
  ASSERT_EQ(::write(out.get(), "y", 1), 1);
  loop.runUntil([&] { return !ran.empty(); }, std::chrono::seconds(60));
  EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
  loop.removeSource(second);
}

// A child forked from the process changes its own loop's sources, never the parent's.
TEST_F(RunLoopTest, AForkedChildsSourcesAreItsOwn) {
  auto& loop = platform::RunLoop::main();
  const auto [in, out] = makePipe();
  ASSERT_TRUE(in && out);
  int reads = 0;
  auto id = addCountingSource(loop, in.get(), reads);
  loop.runPending();  // the loop has looked at its sources

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child drops the source it inherited and looks at what is left.
    loop.removeSource(id);
    loop.runPending();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(::write(out.get(), "x", 1), 1);
  // The bound only keeps a lost source from hanging the suite.
  EXPECT_TRUE(loop.runUntil([&] { return reads == 1; }, std::chrono::seconds(60)))
      << "the child's removal reached the parent's loop";
  loop.removeSource(id);
}

TEST_F(RunLoopTest, StopEndsRunFromAnotherThread) {
  auto& loop = platform::RunLoop::main();
  std::thread stopper([&] { loop.stop(); });
  // Ends, whether the stop comes before the run starts or during it; the bound only keeps a
  // lost stop from hanging the suite.
  EXPECT_TRUE(loop.runUntil(nullptr, std::chrono::seconds(60))) << "the stop was lost";
  stopper.join();
}

TEST_F(RunLoopTest, AStopBeforeTheRunEndsItAtOnceAndOnlyOnce) {
  auto& loop = platform::RunLoop::main();
  loop.stop();
  EXPECT_TRUE(loop.runUntil(nullptr, std::chrono::seconds(60))) << "the stop was lost";
  EXPECT_FALSE(loop.runUntil(nullptr, std::chrono::milliseconds(1)))
      << "the stop ended a second run too";
}

}  // namespace
