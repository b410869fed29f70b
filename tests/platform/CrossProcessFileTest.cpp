// Real processes sharing one preference file: writers of different keys lose nothing, and a
// reader never sees a partly written file.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TempDevice.h"
#include "foundation/DeviceRoot.h"
#include "foundation/PropertyListFile.h"

#include <unistd.h>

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

TEST_F(CrossProcessFileTest, TwoWritersOfDifferentKeysLoseNoChange) {
  // Each writer counts its own key up by read-modify-write: a change of one that the other
  // overwrote would leave its count short.
  constexpr int kWrites = 1000;
  seed();
  ChildProcess a({"increment", root().string(), "countA", std::to_string(kWrites)});
  ChildProcess b({"increment", root().string(), "countB", std::to_string(kWrites)});
  EXPECT_EQ(a.readLine(std::chrono::seconds(300)), "done");
  EXPECT_EQ(b.readLine(std::chrono::seconds(300)), "done");
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);

  const auto dict = platform::readDictionary(kDomain);
  EXPECT_EQ(platform::find(dict, "countA") ? *platform::find(dict, "countA") : platform::Value(),
            platform::Value(kWrites));
  EXPECT_EQ(platform::find(dict, "countB") ? *platform::find(dict, "countB") : platform::Value(),
            platform::Value(kWrites));
  EXPECT_EQ(dict.size(), 37u + 2u) << "the other keys are all still there";
}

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
  const auto live = dir / (".com.tavrin.zephlox.plist.tmp-" + std::to_string(::getpid()) + "-GhIjKl");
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
