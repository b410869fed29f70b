// A writer process killed at a random moment of its write loop, again and again: the file it was
// replacing is always the old one or the new one, byte for byte; its lock is free at once; and the
// temporary file it may have left is gone after the next write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "ChildProcess.h"
#include "Reliability.h"
#include "TempDevice.h"
#include "foundation/FileLock.h"
#include "foundation/PropertyListCodec.h"
#include "foundation/PropertyListFile.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

Dictionary contents(const std::string& prefix, int keys) {
  Dictionary d;
  for (int i = 0; i < keys; ++i)
    d[prefix + std::to_string(i)] = Value(std::string(30, 'a' + i % 26));
  return d;
}

class KilledWriterTest : public TempDeviceTest {
 protected:
  size_t temporaries() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(hostPath(kDomain).parent_path())) {
      if (e.path().filename().string().find(".tmp-") != std::string::npos) ++n;
    }
    return n;
  }
};

TEST_F(KilledWriterTest, AWriterKilledAnywhereLeavesTheOldOrTheNewFileAndNoTemporary) {
  const int kills = 1000;
  // Two contents of different sizes, so a torn or mixed file can't pass for either.
  const Dictionary a = contents("a", 300);
  const Dictionary b = contents("b", 120);
  const Dictionary between{{"between", Value(true)}};
  const auto fileA = root() / "a.plist";
  const auto fileB = root() / "b.plist";
  ASSERT_TRUE(platform::writePropertyListFile(fileA, Value(a)).ok);
  ASSERT_TRUE(platform::writePropertyListFile(fileB, Value(b)).ok);
  const std::string xmlA = platform::serializeXml(Value(a));
  const std::string xmlB = platform::serializeXml(Value(b));
  const std::string xmlBetween = platform::serializeXml(Value(between));

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 8000);
  int midWrite = 0;
  double slowestLockMs = 0;
  for (int i = 0; i < kills; ++i) {
    ASSERT_TRUE(platform::writePropertyList(kDomain, Value(between)));
    ChildProcess writer(
        {"write-loop", root().string(), std::string(kDomain), fileA.string(), fileB.string()});
    ASSERT_EQ(writer.readLine(), "ready");
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    writer.kill(SIGKILL);
    // Dead, but left unreaped for now: its parent may not have got to it when the next write
    // comes, and its temporary must go all the same.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(writer.pid()), &info, WEXITED | WNOWAIT), 0);

    const std::string now = readBytes(kDomain);
    ASSERT_TRUE(now == xmlA || now == xmlB || now == xmlBetween)
        << "kill " << i << " (seed " << seed << ") left " << now.size() << " bytes";
    ASSERT_FALSE(platform::readDictionary(kDomain).empty());
    if (temporaries() > 0) ++midWrite;

    const auto t0 = std::chrono::steady_clock::now();
    {
      platform::FileLock lock(hostPath(kDomain), 1000ms);
      ASSERT_TRUE(lock.held()) << "the dead writer's lock was not given up within a second";
    }
    slowestLockMs = std::max(
        slowestLockMs,
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_TRUE(platform::updateDictionary(kDomain, [](Dictionary& d) {
      d["after"] = Value(true);
      return true;
    }));
    ASSERT_EQ(temporaries(), 0u) << "kill " << i << ": a temporary survived the next write";
    ASSERT_EQ(writer.wait(), -SIGKILL);
  }
  report(
      std::to_string(kills) + " kills (seed " + std::to_string(seed) +
      "): " + std::to_string(midWrite) + " landed mid-write and left a temporary; every file was " +
      "the old or the new one; slowest lock after a kill " + std::to_string(slowestLockMs) + " ms");
  EXPECT_GT(midWrite, 0) << "no kill landed inside a write: the test did not test it";
}

}  // namespace
}  // namespace zephlo::test
