// The quick controls through `zephlo`, in separate processes on one device root.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "platform/plist/PropertyListCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

// Drives the tile, the switch, the link and the activator by starting the host binary anew for
// each command, so what one command changes reaches the next through the temporary root they
// share. The fixture puts that root and --json ahead of the command's words, and the tests then
// read the last JSON line as the result and search the earlier lines for effects. One test also
// keeps a follower running beside the short commands, and must see it ready before it taps.
class QuickControlsHostTest : public ::testing::Test {
 protected:
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string(), "--json"});
    return runCommand(ZEPHLO_BINARY, args);
  }
  static std::string last(const std::string& out) {
    // Trailing newlines are skipped first, so "a\nb\n" gives end 2, start 1 and the result "b".
    // Empty output gives npos for both, and npos + 1 wraps to a length of 0, so the result is an
    // empty string.
    auto end = out.find_last_not_of('\n');
    auto start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1,
                      end - (start == std::string::npos ? 0 : start + 1) + 1);
  }
  void write(const std::string& devicePath, const std::string& bytes) {
    // The leading slash has to go: joining an absolute path with operator/ would drop the root and
    // write to the real system path.
    auto p = root_.path() / devicePath.substr(1);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  TempDir root_;
};

TEST_F(QuickControlsHostTest, ATapOnTheTileFlipsWhatTheSwitchReportsAndAFollowingSwitchRefreshes) {
  EXPECT_EQ(last(zephlo({"switch", "state"}).out), R"({"state":1})");
  ChildProcess follow(ZEPHLO_BINARY,
                      {"--root", root_.path().string(), "--json", "switch", "follow"}, true);
  // Waiting for this line puts the follower in place before the tap, whose refresh it might
  // otherwise miss.
  auto ready = follow.readLine();
  ASSERT_TRUE(ready && ready->find("until interrupted") != std::string::npos) << ready.value_or("");

  auto tap = zephlo({"cc", "tap"});
  ASSERT_EQ(tap.status, 0) << tap.err;
  EXPECT_EQ(last(tap.out), R"({"selected":false})");
  EXPECT_EQ(last(zephlo({"switch", "state"}).out), R"({"state":0})");
  EXPECT_EQ(last(zephlo({"cc", "state"}).out), R"({"selected":false})");
  EXPECT_EQ(follow.readLine(),
            R"({"effect":"switch-refreshed","identifier":"com.tavrin.zephloswitch","state":0})");
  follow.kill(SIGINT);
  EXPECT_EQ(follow.wait(), 0);
}

TEST_F(QuickControlsHostTest, WithCcBannerOffALongPressOpensTheOrganizersLink) {
  write("/var/mobile/Library/Preferences/com.tavrin.zephlox.plist",
        platform::serializeXml(platform::Dictionary{{"ccBanner", platform::Value(false)}}));
  // An empty file will do, as the link depends on the library being there and not on its content.
  write("/Library/MobileSubstrate/DynamicLibraries/PreferenceOrganizer2.dylib", "");
  write("/var/mobile/Library/Preferences/net.vantorel.preferenceorganizer2.plist",
        platform::serializeXml(platform::Dictionary{{"TweaksName", platform::Value("My Tweaks")}}));
  auto press = zephlo({"cc", "press"});
  ASSERT_EQ(press.status, 0) << press.err;
  EXPECT_NE(press.out.find(R"("url":"prefs:root=My%20Tweaks&path=Zephlo%20X")"), std::string::npos)
      << press.out;
  EXPECT_EQ(press.out.find("signal-posted"), std::string::npos);
  EXPECT_EQ(last(zephlo({"link"}).out), R"({"url":"prefs:root=My%20Tweaks&path=Zephlo%20X"})");
  auto alt = zephlo({"switch", "alt"});
  EXPECT_NE(alt.out.find(R"("url":"prefs:root=My%20Tweaks&path=Zephlo%20X")"), std::string::npos)
      << alt.out;
}

TEST_F(QuickControlsHostTest, ActivatorAndGlyphCommands) {
  auto fire = zephlo({"activator", "fire"});
  EXPECT_NE(fire.out.find(R"({"effect":"signal-posted","name":"com.tavrin.zephlox.activator-on"})"),
            std::string::npos);
  EXPECT_EQ(last(fire.out), R"({"handled":true})");
  EXPECT_EQ(last(zephlo({"activator", "title"}).out), R"({"title":"Zephlo"})");
  EXPECT_EQ(last(zephlo({"activator", "description"}).out),
            R"({"description":"Zephlo show banner"})");
  auto out = root_.path() / "icon.png";
  auto icon = zephlo({"activator", "icon", "--scale", "3", "-o", out.string()});
  ASSERT_EQ(icon.status, 0) << icon.err;
  // Only the sizes are compared: scale 3 has to pick the @3x file of the bundle.
  EXPECT_EQ(std::filesystem::file_size(out),
            std::filesystem::file_size(
                root_.path() / "Library/PreferenceBundles/ZephloSettings.bundle/icon@3x.png"));
  EXPECT_NE(zephlo({"cc", "glyph"}).out.find(R"("recognizers":1)"), std::string::npos);
  EXPECT_EQ(zephlo({"cc", "press", "--state", "sideways"}).status, 2);
  // The number does not fit in 32 bits, and is refused as a usage error with status 2, like the
  // unknown state word above.
  EXPECT_EQ(zephlo({"switch", "apply", "--any-state", "99999999999"}).status, 2);
}

}  // namespace
}  // namespace zephlo::test
