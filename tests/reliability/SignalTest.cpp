// Signals between real processes under stress: a stopped observer and a dead one never make a
// post wait, the dead one's registration goes, every live observer still wakes; and an observer
// that reads the file on each delivery always finds the value written before the post.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>

#include "platform/notify/SocketNotifyCenter.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
constexpr std::string_view kChange = "com.tavrin.zephlox.preferencechanged";

// Waits for the observer's first line, then reads what else it printed until it has been quiet
// for a while. Every line is the same name, so a drain that stops early loses nothing.
size_t drain(ChildProcess& observer) {
  if (!observer.readLine(60s)) return 0;
  size_t n = 1;
  while (observer.readLine(500ms)) ++n;
  return n;
}

class SignalTest : public TempDeviceTest {};

TEST_F(SignalTest, StoppedAndDeadObserversNeverStallAPoster) {
  const int kPosts = 100000;
  const std::vector<std::string> args{"observe", root().string(), std::string(kChange)};
  ChildProcess stopped(args);
  ChildProcess dead(args);
  ChildProcess live(args);
  for (auto* o : {&stopped, &dead, &live}) ASSERT_EQ(o->readLine(), "ready");
  platform::SocketNotifyCenter center(root());
  ASSERT_EQ(registrations(center, kChange), 3u);

  stopped.kill(SIGSTOP);
  dead.kill(SIGKILL);
  dead.wait();
  std::vector<double> us;
  us.reserve(kPosts);
  auto posting = std::async(std::launch::async, [&] {
    for (int i = 0; i < kPosts; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_TRUE(center.post(kChange));
      us.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
  });
  // A post that blocks would wait for the stopped observer's full queue for ever, so that the
  // burst ending at all shows that no post waits. The bound only turns such a hang into a
  // failure: ending the observers frees the poster. The time of a post is a benchmark's
  // figure (BM_PostPastStalledObservers), reported here only for the record.
  if (posting.wait_for(600s * boundSlack()) != std::future_status::ready) {
    stopped.kill(SIGKILL);
    live.kill(SIGKILL);
    posting.get();
    FAIL() << "posting stalled behind an observer that does not read";
  }
  posting.get();
  const double p999 = quantile(us, 0.999);
  report(std::to_string(kPosts) + " posts with one observer stopped and one dead: median " +
         std::to_string(quantile(us, 0.5)) + " us, p99.9 " + std::to_string(p999) + " us, max " +
         std::to_string(quantile(us, 1.0)) + " us");
  EXPECT_EQ(registrations(center, kChange), 2u) << "the dead observer's registration was kept";

  EXPECT_GE(drain(live), 1u) << "the burst did not wake the live observer";
  // The stopped observer's queue is still full; a later post must reach the live one all the same.
  EXPECT_TRUE(center.post(kChange));
  EXPECT_EQ(live.readLine(60s), kChange);
  stopped.kill(SIGCONT);
  EXPECT_EQ(stopped.readLine(60s), kChange) << "the stopped observer did not wake when it went on";
}

TEST_F(SignalTest, EachDeliveryFindsTheValueWrittenBeforeItsPost) {
  const int kWrites = 10000;
  ChildProcess observer(
      {"observe-read", root().string(), std::string(kChange), std::string(kDomain), "count"});
  ASSERT_EQ(observer.readLine(), "ready");
  platform::SocketNotifyCenter center(root());
  int stale = 0;
  int lost = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kWrites; ++i) {
    ASSERT_TRUE(platform::updateDictionary(kDomain, [&](platform::Dictionary& d) {
      d["count"] = platform::Value(i);
      return true;
    }));
    EXPECT_TRUE(center.post(kChange));
    // One write at a time: the next one waits until this delivery has been read.
    auto line = observer.readLine(60s);
    if (!line) {
      ++lost;  // each further one would wait out the bound again
      break;
    }
    if (*line != std::to_string(i)) {
      if (++stale <= 5) ADD_FAILURE() << "write " << i << " was followed by a read of " << *line;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report(std::to_string(kWrites) + " writes each followed by a post: " + std::to_string(stale) +
         " stale reads, " + std::to_string(lost) + " deliveries missing, in " +
         std::to_string(seconds) + " s");
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace zephlo::test
