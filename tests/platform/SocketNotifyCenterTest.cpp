// The cross-process notify centre between real processes: delivery on the same root only,
// roots of any length, and posters that never wait for a stopped or dead observer.
#include <gtest/gtest.h>
#include <signal.h>

#include "ChildProcess.h"
#include "TempDevice.h"
#include "dispatch/RunLoop.h"
#include "notify/SocketNotifyCenter.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;

TEST(SocketNotifyCenterTest, ObserversInThisProcessGetEachPostOnTheLoop) {
  TempDir root;
  platform::SocketNotifyCenter center(root.path());
  std::vector<std::string> got;
  auto id = center.addObserver("com.example.a", [&](std::string_view n) { got.emplace_back(n); });
  // Shares the same list, so a delivery under the wrong name would show up as an extra entry.
  center.addObserver("com.example.b", [&](std::string_view n) { got.emplace_back(n); });
  center.post("com.example.a");
  center.post("com.example.a");
  center.post("com.example.unobserved");
  EXPECT_TRUE(got.empty()) << "delivery waits for the run loop";
  // post() only queues; the callbacks run here. Two posts of one name must give two deliveries,
  // not one merged delivery.
  EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return got.size() == 2; }, 5000ms));
  EXPECT_EQ(got, (std::vector<std::string>{"com.example.a", "com.example.a"}));

  center.removeObserver(id);
  EXPECT_EQ(registrations(center, "com.example.a"), 0u) << "the socket goes with the observer";
  center.post("com.example.a");
  // Gives a stray delivery its chance to run before the count is checked again.
  platform::RunLoop::main().runPending();
  EXPECT_EQ(got.size(), 2u);
}

TEST(SocketNotifyCenterTest, APostReachesAnotherProcessOnTheSameRootOnly) {
  TempDir rootA("zephlo-a");
  TempDir rootB("zephlo-b");
  ChildProcess observer({"observe", rootA.path().string(), "com.example.ping", "com.example.done"});
  ASSERT_EQ(observer.readLine(), "ready");

  platform::SocketNotifyCenter other(rootB.path());
  // Sent before the posts on the right root, so a leak would show as a second ping among the lines
  // read below.
  other.post("com.example.ping");  // another device: must not arrive
  platform::SocketNotifyCenter same(rootA.path());
  same.post("com.example.done");
  same.post("com.example.ping");
  same.post("com.example.done");

  std::vector<std::string> lines;
  while (lines.size() < 3) {
    auto line = observer.readLine();
    ASSERT_TRUE(line) << "observer went quiet after " << lines.size() << " lines";
    lines.push_back(*line);
  }
  // Sorting leaves the order between different names open; only how often each name arrives is
  // checked.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"com.example.done", "com.example.done", "com.example.ping"}));
  EXPECT_FALSE(observer.readLine(200ms)) << "nothing more, and nothing from the other root";
}

TEST(SocketNotifyCenterTest, WorksUnderARootLongerThanASocketAddress) {
  TempDir base;
  auto root = base.path();
  // Six components of 40 characters plus separators add 246 characters, well past the roughly 100
  // bytes a Unix socket address can hold, while each component stays within the usual file name
  // limit.
  for (int i = 0; i < 6; ++i) root /= std::string(40, static_cast<char>('a' + i));
  std::filesystem::create_directories(root);
  ASSERT_GT(root.string().size(), 200u);

  ChildProcess observer({"observe", root.string(), "com.example.long"});
  ASSERT_EQ(observer.readLine(), "ready");
  platform::SocketNotifyCenter center(root);
  center.post("com.example.long");
  EXPECT_EQ(observer.readLine(), "com.example.long");
}

TEST(SocketNotifyCenterTest, StoppedObserverNeverBlocksAndDeadOneIsPruned) {
  TempDir root;
  ChildProcess observer({"observe", root.path().string(), "com.example.flood"});
  ASSERT_EQ(observer.readLine(), "ready");
  platform::SocketNotifyCenter center(root.path());
  ASSERT_EQ(registrations(center, "com.example.flood"), 1u);

  // A stopped process keeps its socket open but reads nothing, so its queue fills up while the
  // posts continue.
  observer.kill(SIGSTOP);
  // Far more posts than any socket queue holds: each must return at once, never wait.
  for (int i = 0; i < 20000; ++i) center.post("com.example.flood");
  observer.kill(SIGCONT);
  // Only the first line is checked, since posts beyond what the queue holds may be dropped.
  EXPECT_EQ(observer.readLine(), "com.example.flood") << "a stopped observer still wakes";

  // SIGKILL leaves the observer no chance to remove its own registration, so the next post has to
  // do it. Waiting first makes sure the process is really gone.
  observer.kill(SIGKILL);
  observer.wait();
  center.post("com.example.flood");
  EXPECT_EQ(registrations(center, "com.example.flood"), 0u) << "the dead registration is gone";
}

TEST(SocketNotifyCenterTest, NamesMapToSafeDirectoryNames) {
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor("com.tavrin.zephlox-openwifi"),
            "com.tavrin.zephlox-openwifi");
  // The slashes and the space are escaped, and so is the leading dot, but the second dot stays.
  // The result is a single path component that cannot climb to a parent directory.
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor("../etc/x y"), "%2E.%2Fetc%2Fx%20y");
  // An empty name still needs a usable directory name of its own.
  EXPECT_EQ(platform::SocketNotifyCenter::directoryNameFor(""), "%");
  // Both long names must fit in 200 characters yet stay distinct. Cutting them to length would not
  // do, because 300 and 301 repeats of one letter share the same beginning.
  const auto longName = platform::SocketNotifyCenter::directoryNameFor(std::string(300, 'n'));
  EXPECT_LE(longName.size(), 200u);
  EXPECT_NE(longName, platform::SocketNotifyCenter::directoryNameFor(std::string(301, 'n')));
}

}  // namespace
}  // namespace zephlo::test
