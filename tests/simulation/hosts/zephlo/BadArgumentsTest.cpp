// Command-line input that no person or control could mean is a usage error: exit 2, one line
// on standard error that says what is allowed, nothing printed, and no file touched. Never a
// crash, and never a file that the next command cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

std::string nested(int depth, const std::string& inner = "") {
  return std::string(static_cast<size_t>(depth), '[') + inner +
         std::string(static_cast<size_t>(depth), ']');
}

// A paired device whose dictionary also holds `arrays` empty arrays one inside the other: its
// innermost array sits inside 1 + arrays containers of the value, and device.plist adds one.
std::string pairedWithNesting(int arrays) {
  return "[{\"name\": \"Speaker\", \"more\": " + nested(arrays) + "}]";
}

class BadArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files exist with something in them, so "unchanged" means something.
    ASSERT_EQ(zephlo({"device", "set", "InstalledURLSchemes", "[\"tweetbot\"]"}).status, 0);
    ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  }
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  std::string bytes(const std::string& relative) const {
    std::ifstream in(root_.path() / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TempDir root_;
  const std::string device_ = "device.plist";
  const std::string domain_ = "var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
};

struct BadCase {
  std::vector<std::string> args;
  std::string says;  // a fragment of the one line on standard error
};

TEST_F(BadArgumentsTest, EachIsRefusedInOneLineAndLeavesEveryFileAsItWas) {
  const std::string deep = nested(30000);
  const std::string steps = "give 100, 200, 300, 400, 500 or 600";
  const std::vector<BadCase> cases = {
      // JSON deeper than the call stack once was, and deeper than the readers accept.
      {{"device", "set", "InstalledURLSchemes", deep}, "nests deeper than 511"},
      {{"device", "set", "PairedBluetoothDevices", pairedWithNesting(30000)}, "nests deeper"},
      {{"device", "set", "PairedBluetoothDevices", pairedWithNesting(511)}, "nests deeper"},
      {{"device", "set", "NoSuchKey", deep}, "nests deeper"},
      // Numbers that are no version, no scale, no time.
      {{"--platform-version", "nan", "device", "show"}, "finite positive number, not nan"},
      {{"--platform-version", "inf", "device", "show"}, "finite positive number"},
      {{"--platform-version", "1e999", "device", "show"}, "finite positive number"},
      {{"--platform-version", "0", "device", "show"}, "finite positive number"},
      {{"device", "set", "CoreFoundationVersion", "-1"}, "finite positive number"},
      {{"watch", "--timeout", "1e300"}, "at most 31536000"},
      {{"watch", "--timeout", "inf"}, "at most 31536000"},
      {{"watch", "--timeout", "nan"}, "above 0"},
      {{"activator", "icon", "--scale", "nan"}, "finite number above 0"},
      {{"activator", "icon", "--scale", "inf"}, "finite number above 0"},
      {{"activator", "icon", "--scale", "0"}, "finite number above 0"},
      {{"history", "copy", "99999999999999999999"}, "too large"},
      // Values the row's control cannot give.
      {{"settings", "set", "root", "scrollSize", "250"}, steps + ", not \"250\""},
      {{"settings", "set", "root", "scrollSize", "700"}, steps},
      {{"settings", "set", "root", "scrollSize", "nan"}, steps},
      {{"settings", "set", "root", "bannerAction", "2"}, "give 0 (Open WiFi) or 1 (Open Zephlo)"},
      {{"settings", "set", "root", "enabled", "yes"}, "give true or false"},
      {{"settings", "edit", "white", "whiteList1", "Caf\xe9"}, "UTF-8"},
      // Text the files (XML) could not hold: no command stores it.
      {{"settings", "edit", "white", "whiteList1", "Home\x1b[2J\x01"}, "holding U+001B"},
      {{"settings", "edit", "white", "whiteList1", "a\x0b"}, "holding U+000B"},
      {{"settings", "edit", "black", "blackList1", "\xef\xbf\xbe"}, "holding U+FFFE"},
      {{"settings", "edit", "white", "whiteList1", "\xed\xa0\x80"}, "not UTF-8"},
      {{"device", "set", "Language", "caf\xe9\xff"}, "a text that is not UTF-8"},
      {{"device", "set", "Language", "\"\\u001b\""}, "a text holding U+001B"},
      {{"device", "set", "PairedBluetoothDevices", "[{\"name\": \"\\u0007\"}]"}, "U+0007"},
      {{"device", "bluetooth", "add", "x\x01"}, "a device's name holding U+0001"},
      {{"service", "join", "caf\xe9\xff"}, "a network's name that is not UTF-8"},
      {{"service", "bluetooth", "connect", "\xef\xbf\xbf"}, "holding U+FFFF"},
      {{"service", "bluetooth", "disconnect", "\xef\xbf\xbf"}, "holding U+FFFF"},
      // What the help does not offer.
      {{"switch", "apply", "7"}, "must be 0 (off), 1 (on) or -1 (indeterminate), not 7"},
      {{"switch", "apply", "2147483648"}, "must be 0 (off), 1 (on) or -1"},
      {{"watch", "--count", "1", "--timeout", "1", "com.tavrin.zephlox.typo"},
       "did you mean \"com.tavrin.zephlox.bt\"? (give --any-name"},
      {{"watch", "--timeout", "1", "com.tavrin.zephlox.preferencechange"},
       "did you mean \"com.tavrin.zephlox.preferencechanged\"?"},
  };
  const std::string deviceBefore = bytes(device_);
  const std::string domainBefore = bytes(domain_);
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += (a.size() > 40 ? a.substr(0, 40) + "..." : a) + " ";
    const auto r = zephlo(c.args);
    EXPECT_EQ(r.status, 2) << shown << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(bytes(device_), deviceBefore) << shown;
    EXPECT_EQ(bytes(domain_), domainBefore) << shown;
  }
}

// Sets an environment variable for one scope, as the child processes started in it inherit it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

TEST_F(BadArgumentsTest, EmptyWordsAndLanguagesThatAreNoTextAreRefused) {
  // Where a root taken as no root would go, the default one: it must stay empty.
  TempDir home("zephlo-home");
  ScopedEnvironment data("XDG_DATA_HOME", (home.path() / "data").string());
  ScopedEnvironment userHome("HOME", home.path().string());
  const std::string root = root_.path().string();
  struct EmptyCase {
    std::vector<std::string> args;
    std::optional<std::string> environmentRoot;  // ZEPHLO_ROOT for this run
    std::string says;
  };
  const std::vector<EmptyCase> cases = {
      {{"--root", "", "settings", "set", "root", "sound", "true"}, {}, "--root: must name"},
      {{"--root", "", "cc", "tap"}, root, "--root: must name"},
      {{"settings", "set", "root", "sound", "true"}, "", "ZEPHLO_ROOT is set but empty"},
      {{"cc", "tap"}, "", "unset it for the default"},
      {{"--root", root, "switch", "apply", ""}, {}, "state: must be a number, not an empty"},
      {{"--root", root, "service", "join", ""}, {}, "a network's name cannot be empty"},
      {{"--root", root, "service", "bluetooth", "connect", ""}, {}, "name cannot be empty"},
      {{"--root", root, "service", "bluetooth", "disconnect", ""}, {}, "name cannot be empty"},
      {{"--root", root, "watch", "--timeout", ""}, {}, "--timeout: must be a number"},
      {{"--root", root, "watch", "--count", ""}, {}, "--count: must be a number"},
      {{"--root", root, "--lang", "", "cc", "tap"}, {}, "--lang: must not be empty"},
      {{"--root", root, "--lang", "caf\xe9", "cc", "tap"}, {}, "--lang: must be UTF-8"},
      {{"--root", root, "--lang", "\xc3", "device", "show"}, {}, "--lang: must be UTF-8"},
      {{"--root", root, "--lang", "en\x1b[2J", "cc", "tap"}, {}, "control characters"},
      {{"--root", root, "--lang", "en\xc2\x9b", "cc", "tap"}, {}, "control characters"},
      {{"--root", root, "--lang", "en\xef\xbf\xbf", "cc", "tap"}, {}, "U+FFFF"},
  };
  const std::string deviceBefore = bytes(device_);
  const std::string domainBefore = bytes(domain_);
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    std::optional<ScopedEnvironment> environmentRoot;
    if (c.environmentRoot) environmentRoot.emplace("ZEPHLO_ROOT", *c.environmentRoot);
    const auto r = runCommand(ZEPHLO_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << shown << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << shown << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(bytes(device_), deviceBefore) << shown;
    EXPECT_EQ(bytes(domain_), domainBefore) << shown;
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << shown << "wrote the default root";
  }
  // A language that is text is kept, as before.
  EXPECT_EQ(zephlo({"--lang", "pt-BR", "device", "show"}).status, 0);
}

TEST_F(BadArgumentsTest, NestingUpToTheReadersLimitIsKeptAndReadBack) {
  // 510 arrays inside the device's dictionary inside its array: 511 levels in the value, 512 in
  // device.plist, the most its readers take. The next command must still find the device.
  ASSERT_EQ(zephlo({"device", "set", "PairedBluetoothDevices", pairedWithNesting(510)}).status, 0);
  const auto r = zephlo({"--json", "device", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto state = nlohmann::json::parse(r.out);
  ASSERT_EQ(state["PairedBluetoothDevices"].size(), 1u) << "device.plist became unreadable";
  EXPECT_EQ(state["PairedBluetoothDevices"][0]["name"], "Speaker");
  EXPECT_EQ(state["InstalledURLSchemes"], nlohmann::json::array({"tweetbot"}))
      << "the other settings are still there";
}

TEST_F(BadArgumentsTest, JsonThatDoesNotParseIsStillText) {
  // Only valid JSON is held to the bound: an unclosed bracket run is text, as before.
  auto r = zephlo({"--json", "device", "set", "Language", std::string(30000, '[')});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["Language"], std::string(30000, '['));
}

}  // namespace
}  // namespace zephlo::test
