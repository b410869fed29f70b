// Real processes sharing one preference file, made to interleave step by step: a second writer
// waits for the first one's lock and keeps its change, as it would not without the lock; a
// reader never sees a partly written file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/base/DeviceRoot.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StopInsideWrite.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

class CrossProcessFileTest : public TempDeviceTest {
 protected:
  // A file the size of a real preference domain: 37 keys.
  void seed() {
    ASSERT_TRUE(platform::updateDictionary(kDomain, [](platform::Dictionary& d) {
      for (int i = 0; i < 37; ++i)
        d["seed" + std::to_string(i)] = platform::Value(std::string(40, 'x'));
      return true;
    }));
  }
};

// The first writer reads the file and stops before it writes; the second one then does its whole
// read-modify-write; the first one goes on. Unlocked, the first one's write drops the second
// one's key. Locked, the second one cannot read until the first one has written, so both keys
// stay (and a lock that did nothing would lose the key here too).
TEST_F(CrossProcessFileTest, InterleavedWritersLoseAnUpdateOnlyWithoutTheLock) {
  struct Case {
    const char* mode;
    platform::Dictionary expected;
  } cases[] = {
      {"locked", {{"first", platform::Value(true)}, {"second", platform::Value(true)}}},
      {"unlocked", {{"first", platform::Value(true)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(platform::writePropertyList(kDomain, platform::Dictionary{}));
    auto writer = [&](const char* key) {
      return std::make_unique<ChildProcess>(std::vector<std::string>{
          "write-pausing", root().string(), std::string(kDomain), key, c.mode});
    };
    // Lets a writer that has printed "inside" and stopped itself finish its write.
    auto finish = [](ChildProcess& w) {
      ASSERT_EQ(w.readLine(), "inside");
      ASSERT_TRUE(w.waitUntilStopped());
      w.kill(SIGCONT);
    };
    auto first = writer("first");
    ASSERT_EQ(first->readLine(), "inside");
    ASSERT_TRUE(first->waitUntilStopped());
    auto second = writer("second");
    const bool locked = std::string_view(c.mode) == "locked";
    if (!locked) {  // it reads the file the first one has read, and writes it back
      finish(*second);
      ASSERT_EQ(second->readLine(), "done");
    }
    first->kill(SIGCONT);
    EXPECT_EQ(first->readLine(), "done");
    if (locked) {  // it has waited for the lock, and reads what the first one wrote
      finish(*second);
      ASSERT_EQ(second->readLine(), "done");
    }
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(second->wait(), 0);
    EXPECT_EQ(platform::readDictionary(kDomain), c.expected);
  }
}

// A writer stopped between its temporary and its rename: a reader finds the file whole, as it
// was before the write began.
TEST_F(CrossProcessFileTest, AWriteInProgressShowsReadersTheWholeOldFile) {
  seed();
  ChildProcess writer({"increment", root().string(), "count", "1000000"});
  if (!stopInsideWrite(writer, hostPath(kDomain).parent_path())) {
    GTEST_SKIP() << "no write could be stopped inside: each ended before a signal landed";
  }
  const auto during = platform::readDictionary(kDomain);
  // The seeds, and the count once the first write has landed.
  EXPECT_TRUE(during.size() == 37u || during.size() == 38u) << during.size() << " keys";
  for (int i = 0; i < 37; ++i) EXPECT_TRUE(platform::find(during, "seed" + std::to_string(i)));
  writer.kill(SIGKILL);
  writer.wait();
}

// Many reads during many writes, for the moments the step-by-step tests do not pick.
TEST_F(CrossProcessFileTest, ReaderNeverSeesAPartialFile) {
  seed();
  ChildProcess reader({"read-loop", root().string(), std::string(kDomain), "5000"});
  ASSERT_EQ(reader.readLine(), "ready");
  ChildProcess writer({"increment", root().string(), "count", "500"});
  EXPECT_EQ(writer.readLine(std::chrono::seconds(120)), "done");
  EXPECT_EQ(reader.readLine(std::chrono::seconds(120)), "bad 0");
  EXPECT_EQ(reader.readLine(), "done");
}

TEST_F(CrossProcessFileTest, TheNextWriteRemovesTemporariesOfWritersThatDied) {
  seed();
  // A writer killed mid-write leaves its temporary behind; a live one's is left alone.
  ChildProcess gone({"post", root().string(), "nobody"});
  ASSERT_EQ(gone.readLine(), "posted");
  const int deadPid = gone.pid();
  gone.wait();
  const auto dir = hostPath(kDomain).parent_path();
  const auto dead = dir / (".com.tavrin.zephlox.plist.tmp-" + std::to_string(deadPid) + "-AbCdEf");
  const auto live =
      dir / (".com.tavrin.zephlox.plist.tmp-" + std::to_string(::getpid()) + "-GhIjKl");
  writeBytes(platform::devicePathOf(dead), "partial");
  writeBytes(platform::devicePathOf(live), "in progress");
  ASSERT_TRUE(platform::updateDictionary(kDomain, [](platform::Dictionary& d) {
    d["after"] = platform::Value(true);
    return true;
  }));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(platform::find(platform::readDictionary(kDomain), "after"));
}

}  // namespace
}  // namespace zephlo::test
