// The zephlo host end to end: a fresh directory becomes a working device, files show as a
// person reads them, signals cross processes, and bad usage is refused in one line.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "platform/plist/PropertyListCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
using platform::Value;

// Drives the `zephlo` program from outside, as a shell user would: each test gives it a directory
// as device root and checks exit status, standard output and standard error. Short commands run to
// their end through `zephlo()`, while `watch` runs as a child beside others that post signals,
// with lines read from both to fix the order of events. Files a test needs beforehand are written
// straight into the directory under their device paths.
class ZephloHostTest : public ::testing::Test {
 protected:
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  // Takes an absolute device path and puts the bytes under the test's root, making the parent
  // directories on the way.
  void writeFile(const std::string& devicePath, const std::string& bytes) {
    // The leading slash has to go: joining a path with an absolute one drops the left side, and
    // the file would land on the real machine instead of under the root.
    auto p = root_.path() / devicePath.substr(1);
    std::filesystem::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TempDir root_;
  const std::string domain_ = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
};

TEST_F(ZephloHostTest, AFreshDirectoryBecomesADeviceWithTheDeliverablesInstalled) {
  auto r = zephlo({"prefs", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* file : {"Library/PreferenceBundles/ZephloSettings.bundle/ZephloSettings",
                           "Library/PreferenceBundles/ZephloSettings.bundle/Info.plist",
                           "Library/PreferenceLoader/Preferences/ZephloSettings.plist",
                           "Library/ControlCenter/Bundles/ZephloCC.bundle/ZephloCC",
                           "Library/Switches/ZephloSwitch.bundle/ZephloSwitch",
                           "Library/MobileSubstrate/DynamicLibraries/ZephloActivator.dylib",
                           "Library/MobileSubstrate/DynamicLibraries/ZephloActivator.plist"}) {
    EXPECT_TRUE(std::filesystem::exists(root_.path() / file)) << file;
  }
  // Installing the device writes no preference file, so the domain is reported missing, which is
  // no failure.
  EXPECT_NE(r.out.find("missing: every key reads its default"), std::string::npos) << r.out;
}

TEST_F(ZephloHostTest, PrefsShowMarksStoredAndDefaultValues) {
  // One entry for each case: a stored boolean, a stored string, a string where a number belongs,
  // and a key the table does not have.
  writeFile(domain_, platform::serializeXml(Dictionary{{"enabled", Value(false)},
                                                       {"whiteList2", Value("Office")},
                                                       {"scrollSize", Value("wide")},
                                                       {"extra", Value(7)}}));
  auto r = zephlo({"--json", "prefs", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["domain"]["state"], "ok");
  // Keys are listed whether stored or not, so this number changes when a key is added to the table
  // or taken out.
  ASSERT_EQ(j["domain"]["keys"].size(), 37u);
  // Indexed by key, so the checks do not depend on the order of the list. A key that is absent
  // would read as null here.
  std::map<std::string, nlohmann::json> byKey;
  for (const auto& k : j["domain"]["keys"]) byKey[k["key"]] = k;
  EXPECT_EQ(byKey["enabled"]["value"], false);
  EXPECT_EQ(byKey["enabled"]["stored"], true);
  EXPECT_EQ(byKey["sound"]["value"], true);
  EXPECT_EQ(byKey["sound"]["stored"], false);
  EXPECT_EQ(byKey["whiteList2"]["value"], "Office");
  // A key with neither a stored value nor a default is null, not an empty string.
  EXPECT_TRUE(byKey["whiteList1"]["value"].is_null());
  // The default is reported even though the stored value, "wide", is of another type.
  EXPECT_EQ(byKey["scrollSize"]["default"], 300.0);
  EXPECT_EQ(j["domain"]["unknown"]["extra"], 7);
  EXPECT_EQ(j["history"]["state"], "missing");

  auto text = zephlo({"prefs", "show"});
  EXPECT_NE(text.out.find("real expected"), std::string::npos) << "a stored value of another type";
  EXPECT_NE(text.out.find("keys outside the key table"), std::string::npos);
}

// The device's own state that is there but cannot be read is no device at its defaults: a
// command does not run on it (a language, an idiom it would show wrongly), and says why.
TEST_F(ZephloHostTest, ADeviceStateThatCannotBeReadEndsTheCommand) {
  std::filesystem::create_directories(root_.path() / "device.plist");
  // One command that only shows and one that acts, the second with `--json`: both must stop before
  // they do anything.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"device", "show"}, {"--json", "cc", "tap"}}) {
    auto r = zephlo(command);
    EXPECT_EQ(r.status, 1) << command.back();
    EXPECT_NE(r.err.find("device.plist: not a regular file"), std::string::npos) << r.err;
    // Under `--json` too the reason goes to standard error, and standard output stays empty.
    EXPECT_EQ(r.out, "") << "nothing was done";
  }
}

TEST_F(ZephloHostTest, AnUnreadableFileIsShownAsReadingEmpty) {
  // The preference file is treated unlike device.plist above: unreadable bytes there count as an
  // empty domain, and the command still succeeds.
  writeFile(domain_, "not a property list");
  auto r = zephlo({"prefs", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("unreadable: reads as empty"), std::string::npos) << r.out;
}

TEST_F(ZephloHostTest, WatchPrintsSignalsPostedByAnotherProcess) {
  ChildProcess watch(ZEPHLO_BINARY,
                     {"--root", root_.path().string(), "--json", "watch", "--count", "2"}, true);
  // The ready line must be read before anything is posted; a signal sent before the watch has
  // registered could be missed, and the test would then wait for it in vain.
  auto ready = watch.readLine();
  ASSERT_TRUE(ready && ready->find("watching 4 signals") != std::string::npos)
      << ready.value_or("");

  // Each poster's "posted" is read before the next one starts, which fixes the order of the three
  // signals.
  ChildProcess poster({"post", root_.path().string(), "com.tavrin.zephlox.bt"});
  EXPECT_EQ(poster.readLine(), "posted");
  ChildProcess other({"post", root_.path().string(), "com.example.unwatched"});
  EXPECT_EQ(other.readLine(), "posted");
  ChildProcess banner({"post", root_.path().string(), "com.tavrin.zephlox.activator-on"});
  EXPECT_EQ(banner.readLine(), "posted");

  // The unwatched signal came between these two. It is neither printed nor counted: had it
  // counted, the watch would have ended before the activator signal.
  EXPECT_EQ(watch.readLine(), R"({"effect":"signal","name":"com.tavrin.zephlox.bt"})");
  EXPECT_EQ(watch.readLine(), R"({"effect":"signal","name":"com.tavrin.zephlox.activator-on"})");
  EXPECT_EQ(watch.wait(), 0) << "--count reached";
}

TEST_F(ZephloHostTest, WatchTimesOutWithAFailureWhenTooFewSignalsCame) {
  // Nothing posts this name, so the timeout of 0.2 seconds ends the watch. That is a failure of
  // the command, status 1, not a usage error.
  auto r = zephlo({"watch", "--any-name", "--count", "1", "--timeout", "0.2", "com.example.quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped after 0 of 1 signal"), std::string::npos) << r.err;
}

TEST_F(ZephloHostTest, WatchEndsCleanlyOnInterrupt) {
  ChildProcess watch(ZEPHLO_BINARY, {"--root", root_.path().string(), "watch"}, true);
  // Waiting for the first line lets the watch get going before the interrupt; one that came before
  // its handler was in place would kill the process instead of ending it with status 0.
  ASSERT_TRUE(watch.readLine());
  watch.kill(SIGINT);
  EXPECT_EQ(watch.wait(), 0);
}

TEST_F(ZephloHostTest, UsageErrorsExitTwoWithOneLine) {
  // In turn: no command, an unknown one, a group without its subcommand, an unknown option, then a
  // count and a timeout that are not a number, zero or negative.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"nonsense"},
      {"prefs"},
      {"prefs", "show", "--bogus"},
      {"watch", "--count", "x"},
      {"watch", "--count", "0"},
      {"watch", "--timeout", "-1"},
  };
  for (const auto& args : bad) {
    auto r = zephlo(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 2) << joined << r.err;
    // Exactly one newline: the message ends its line, and no usage page follows it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << joined << r.err;
    EXPECT_TRUE(r.out.empty()) << joined;
  }
}

TEST_F(ZephloHostTest, HelpIsThereForEveryCommand) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"watch", "--help"},
                                               {"prefs", "--help"},
                                               {"prefs", "show", "--help"}}) {
    auto r = zephlo(args);
    EXPECT_EQ(r.status, 0) << args.front();
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
  // A command's page ends by naming the options every command takes, and where they are told.
  const auto top = zephlo({"--help"}).out;
  EXPECT_NE(top.find("~/.local/share/zephlo/device"), std::string::npos) << top;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"settings", "set", "--help"},
        {"device", "reset", "--help"},
        {"device", "--help"},
        {"watch", "--help"},
        {"service", "bluetooth", "disconnect", "--help"}}) {
    auto out = zephlo(args).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // With the trailing newlines gone, this is the last line with text. If the output is a single
    // line, `rfind` gives npos, adding 1 wraps it to 0, and the whole text is taken.
    const std::string last = out.substr(out.rfind('\n') + 1);
    for (const char* named : {"zephlo --help", "--root DIR", "--json", "--style light|dark",
                              "--idiom phone|pad", "--lang CODE", "--platform-version NUMBER"}) {
      EXPECT_NE(last.find(named), std::string::npos)
          << args.front() << " lacks " << named << ": " << last;
    }
  }
}

}  // namespace
}  // namespace zephlo::test
