// The Settings host end to end: rows, values, taps and alerts through `zephlo settings`, in a
// temporary device root, as a person or a script runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using nlohmann::json;
using platform::Dictionary;
using platform::Value;

// Runs the settings and device commands against a temporary root and checks three things together:
// the exit status, the effects printed in order, and the files left behind. With --json, each
// output line is parsed on its own; lines with an "effect" key tell what happened, and the result,
// where a command has one, comes last. State carries over between commands of one test through the
// root, so later checks often rest on what earlier commands stored. Refused input ends with status
// 2, and a write that fails while running ends with status 1.
class SettingsHostTest : public ::testing::Test {
 protected:
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  // Every line of --json output, parsed.
  static std::vector<json> lines(const std::string& out) {
    std::vector<json> v;
    size_t start = 0;
    while (start < out.size()) {
      size_t nl = out.find('\n', start);
      // A last line without a newline runs to the end of the text, and start then passes the size
      // and ends the loop. Empty lines are skipped. Anything else that is not JSON makes parse
      // throw and fails the test, so this also checks that --json output holds no plain text.
      if (nl == std::string::npos) nl = out.size();
      if (nl > start) v.push_back(json::parse(out.substr(start, nl - start)));
      start = nl + 1;
    }
    return v;
  }
  static std::vector<std::string> kinds(const std::vector<json>& ls) {
    std::vector<std::string> out;
    for (const auto& l : ls) {
      // The result line has no "effect" key and drops out here, which leaves the effects in the
      // order they were printed.
      if (l.contains("effect")) out.push_back(l["effect"]);
    }
    return out;
  }
  Dictionary file(const char* name) {
    auto v = platform::readPropertyListFile(root_.path() / "var/mobile/Library/Preferences" / name);
    // A missing, unreadable or non-dictionary file all give an empty dictionary, so a test that
    // must know whether the file is there asks exists instead.
    return v && v->isDictionary() ? v->asDictionary() : Dictionary{};
  }
  bool exists(const char* name) {
    return std::filesystem::exists(root_.path() / "var/mobile/Library/Preferences" / name);
  }
  TempDir root_;
};

TEST_F(SettingsHostTest, RowsOfAnEmptyDomainShowTheDefaults) {
  auto r = zephlo({"--json", "settings", "rows"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto ls = lines(r.out);
  ASSERT_FALSE(ls.empty());
  const json& result = ls.back();
  EXPECT_EQ(result["pane"], "root");
  // Group headers count as rows in the JSON: the 16 rows and 11 groups that the text output names
  // below make 27.
  ASSERT_EQ(result["rows"].size(), 27u);
  const json& enabled = result["rows"][1];
  EXPECT_EQ(enabled["kind"], "switch");
  EXPECT_EQ(enabled["label"], "Enabled");
  EXPECT_EQ(enabled["key"], "enabled");
  EXPECT_EQ(enabled["value"], true);
  EXPECT_EQ(enabled["default"], true);
  EXPECT_EQ(enabled["subtitle"], "No respring required");
  EXPECT_EQ(enabled["cellClass"], "PSSubtitleSwitchTableCell");
  for (const auto& row : result["rows"]) {
    // Rows that hold no setting carry a null key and have no value to compare. The key has to be
    // present even then, since operator[] on a const json does not add a missing one.
    if (!row["key"].is_null()) {
      EXPECT_EQ(row["value"], row["default"]) << row["key"];
    }
  }
  // The whole list is compared, so showing the rows may tint the window twice but must not write a
  // file or post a signal.
  EXPECT_EQ(kinds(ls), (std::vector<std::string>{"window-tint", "window-tint"}));

  auto text = zephlo({"settings", "rows"});
  EXPECT_NE(text.out.find("root pane, 16 rows in 11 groups"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("bannerAction = 0 (Open WiFi)"), std::string::npos) << text.out;
}

TEST_F(SettingsHostTest, DeviceOptionsHoldForOneCommandAndDeviceSetKeepsUntilReset) {
  // The untouched device serves as the baseline for the rest of the test: the state must equal it
  // after the one-command options and again after the reset.
  const auto fresh = lines(zephlo({"--json", "device", "show"}).out).back();
  auto r = zephlo({"--platform-version", "1400", "--lang", "de", "--style", "dark", "--idiom",
                   "pad", "--json", "settings", "rows"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One row fewer than the 27 of the default device, which shows that the given platform version
  // reached the pane.
  EXPECT_EQ(lines(r.out).back()["rows"].size(), 26u);
  r = zephlo({"--lang", "de", "--style", "dark", "--json", "device", "show"});
  EXPECT_EQ(lines(r.out).back()["Language"], "de") << "show gives the device this command sees";
  EXPECT_EQ(lines(r.out).back()["InterfaceStyle"], "dark");
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "device.plist"))
      << "the options are never written";

  r = zephlo({"settings", "rows"});
  EXPECT_NE(r.out.find("-- Settings"), std::string::npos) << "English again: " << r.out;
  EXPECT_EQ(lines(zephlo({"--json", "settings", "rows"}).out).back()["rows"].size(), 27u);
  EXPECT_EQ(lines(zephlo({"--json", "device", "show"}).out).back(), fresh);

  // device set is for good; device reset puts back every default.
  ASSERT_EQ(zephlo({"device", "set", "CoreFoundationVersion", "1400"}).status, 0);
  ASSERT_EQ(zephlo({"device", "set", "Language", "de"}).status, 0);
  // The paired device is a third kind of change for the reset to undo, beside a number and a
  // string; comparing with the fresh state covers them all.
  ASSERT_EQ(zephlo({"device", "bluetooth", "add", "Speaker"}).status, 0);
  EXPECT_EQ(lines(zephlo({"--json", "settings", "rows"}).out).back()["rows"].size(), 26u);
  EXPECT_NE(zephlo({"settings", "rows"}).out.find("-- Einstellungen"), std::string::npos);
  r = zephlo({"--json", "device", "reset"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out).back(), fresh);
  EXPECT_EQ(lines(zephlo({"--json", "device", "show"}).out).back(), fresh);
  EXPECT_EQ(lines(zephlo({"--json", "settings", "rows"}).out).back()["rows"].size(), 27u);
}

TEST_F(SettingsHostTest, FlippingEnabledWritesPostsAndRebuilds) {
  // The watcher starts first and its ready line is awaited below, because a signal posted before
  // it listens could be missed. With --count 1 it takes a single signal.
  ChildProcess watch(ZEPHLO_BINARY,
                     {"--root", root_.path().string(), "--json", "watch", "--count", "1",
                      "com.tavrin.zephlox.preferencechanged"},
                     true);
  ASSERT_TRUE(watch.readLine());  // listening

  auto r = zephlo({"--json", "settings", "set", "root", "enabled", "false"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto ls = lines(r.out);
  auto k = kinds(ls);
  auto at = [&](const std::string& kind) {
    // Gives the index of the first effect of that kind, or k.size() when there is none. The
    // assertion that follows therefore proves that the write took place before its position is
    // compared.
    return std::find(k.begin(), k.end(), kind) - k.begin();
  };
  ASSERT_LT(at("file-written"), static_cast<long>(k.size()));
  // The write has to come before the signal, as a listener rereads the file when the signal
  // arrives and would otherwise see the old value.
  EXPECT_LT(at("file-written"), at("signal-posted"));
  EXPECT_LT(at("signal-posted"), at("rows-reloaded"));
  EXPECT_EQ(ls.back(), (json{{"key", "enabled"}, {"value", false}}));
  // Equality with the whole dictionary shows that only the changed key is stored, and the defaults
  // are not written along with it.
  EXPECT_EQ(file("com.tavrin.zephlox.plist"), (Dictionary{{"enabled", Value(false)}}));
  EXPECT_EQ(watch.readLine(),
            R"({"effect":"signal","name":"com.tavrin.zephlox.preferencechanged"})");
}

// The pane drops its write's result, as on the device; the host still knows the write failed
// from its effect, and the command ends not done, said once on standard error.
TEST_F(SettingsHostTest, AWriteThatFailsUnderThePaneFailsTheCommand) {
  // A directory with an entry in it takes the place of the preference file. Unlike a file without
  // write permission, it cannot be replaced even by root, so the write fails whoever runs the
  // tests.
  std::filesystem::create_directories(root_.path() /
                                      "var/mobile/Library/Preferences/com.tavrin.zephlox.plist/x");
  auto r = zephlo({"--json", "settings", "set", "root", "enabled", "false"});
  EXPECT_EQ(r.status, 1) << r.out;
  bool failedWrite = false;
  for (const auto& l : lines(r.out)) {
    // The default "" lets the result line, which has no effect, pass through the comparison. One
    // failed write among the effects is enough.
    if (l.value("effect", "") == "file-written") failedWrite = failedWrite || l["ok"] == false;
  }
  EXPECT_TRUE(failedWrite) << r.out;
  EXPECT_NE(
      r.out.find(R"({"effect":"signal-posted","name":"com.tavrin.zephlox.preferencechanged"})"),
      std::string::npos)
      << "the signal follows a failed write too";
  const std::string said =
      "zephlo settings set: could not write "
      "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist: ";
  // rfind from position 0 tests for a prefix, so the reason after the colon is left open. The path
  // in the message is the one on the device, without the temporary root in front.
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(SettingsHostTest, ValuesOfTheWrongKindAreRefusedAndNothingIsWritten) {
  // The entries cover a value of the wrong type, a number that is not accepted, an unknown key,
  // pane or button, and a choice that does not fit the tap. Each needs at least four words,
  // because the failure message below prints args[3].
  const std::vector<std::vector<std::string>> bad = {
      {"settings", "set", "root", "enabled", "maybe"},
      {"settings", "set", "root", "bannerAction", "2"},
      {"settings", "set", "root", "bannerAction", "one"},
      {"settings", "set", "root", "scrollSize", "700"},
      {"settings", "set", "root", "scrollSize", "wide"},
      {"settings", "set", "root", "noSuchKey", "1"},
      {"settings", "set", "nowhere", "enabled", "true"},
      {"settings", "tap", "root", "No Such Button"},
      {"settings", "tap", "root", "Reset Settings", "--choose", "Maybe"},
      {"settings", "tap", "root", "Test the notification", "--choose", "OK"},
  };
  for (const auto& args : bad) {
    auto r = zephlo(args);
    EXPECT_EQ(r.status, 2) << args[3] << " " << args.back() << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Checked once after the loop: the root started empty, so a write by any of the refused commands
  // would have left the file there.
  EXPECT_FALSE(exists("com.tavrin.zephlox.plist"));
}

TEST_F(SettingsHostTest, ResetWithCancelChangesNothingAndWithOkRemovesBothFiles) {
  // This makes the main preference file, so that the reset has something to remove. The other two
  // are written directly, without a command.
  ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  auto prefs = root_.path() / "var/mobile/Library/Preferences";
  ASSERT_TRUE(platform::writePropertyListFile(prefs / "com.tavrin.zephloxbt.plist",
                                              Dictionary{{"ab", Value(true)}})
                  .hasValue());
  ASSERT_TRUE(platform::writePropertyListFile(
                  prefs / "com.tavrin.zephlologx.plist",
                  Dictionary{{"History", Value(platform::Array{Value("joined Home")})}})
                  .hasValue());

  auto r = zephlo({"--json", "settings", "tap", "root", "Reset Settings", "--choose", "Cancel"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto k = kinds(lines(r.out));
  EXPECT_EQ(std::count(k.begin(), k.end(), "alert"), 1);
  // Cancel must stop everything behind the alert: no signal is posted, and the file made above is
  // still there.
  EXPECT_EQ(std::count(k.begin(), k.end(), "signal-posted"), 0);
  EXPECT_TRUE(exists("com.tavrin.zephlox.plist"));

  r = zephlo({"--json", "settings", "tap", "root", "Reset Settings", "--choose", "OK"});
  ASSERT_EQ(r.status, 0) << r.err;
  k = kinds(lines(r.out));
  EXPECT_EQ(std::count(k.begin(), k.end(), "signal-posted"), 1);
  // Two removals for three files present: the main domain and the bt domain go, while the log is
  // left alone.
  EXPECT_EQ(std::count(k.begin(), k.end(), "file-removed"), 2);
  EXPECT_FALSE(exists("com.tavrin.zephlox.plist"));
  EXPECT_FALSE(exists("com.tavrin.zephloxbt.plist"));
  EXPECT_EQ(file("com.tavrin.zephlologx.plist").size(), 1u) << "the history log stays";
}

TEST_F(SettingsHostTest, TapsAndTheWifiButtonPostTheirSignalsAndOpenTheirLinks) {
  auto r = zephlo({"--json", "settings", "tap", "root", "Test the notification"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"effect":"signal-posted","name":"com.tavrin.zephlox.activator-on"})"),
            std::string::npos)
      << r.out;

  r = zephlo({"--json", "settings", "wifi", "root"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"effect":"signal-posted","name":"com.tavrin.zephlox-openwifi"})"),
            std::string::npos)
      << r.out;

  // The value is given as a JSON array. It marks the twitter scheme as installed, so the same
  // button can be followed both ways below: into the app by its own scheme, then to the web page.
  ASSERT_EQ(zephlo({"device", "set", "InstalledURLSchemes", R"(["twitter"])"}).status, 0);
  r = zephlo(
      {"--json", "settings", "tap", "root", "Follow on Twitter", "--choose", "Open in Twitter"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"("url":"twitter://user?screen_name=tavrin")"), std::string::npos) << r.out;

  r = zephlo(
      {"--json", "settings", "tap", "root", "Follow on Twitter", "--choose", "Open in Browser"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The line is matched as text and not as parsed JSON, so the order of the keys and the printed
  // form of the delay, 0.8, are part of what is checked.
  EXPECT_NE(
      r.out.find(
          R"({"effect":"presented","controller":"SFSafariViewController","reader":false,"url":"https://twitter.com/tavrin","after":0.8})"),
      std::string::npos)
      << r.out;
}

// As a person reads a command: the pane's two tints as one line with their count, the tint its
// timer sets off with its delay, and the result line last; a command whose last line is an effect
// still prints it at its end.
TEST_F(SettingsHostTest, TextFoldsRepeatsAndSaysTheDelayOfTimedWork) {
  const std::string tint = "tinted   window [0.05, 0.13, 0.28, 0.85]";
  auto r = zephlo({"settings", "set", "root", "enabled", "false"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The complete output is compared, so an extra line or a changed order fails as well. The order
  // is that of the work: write, signal, reload, and then the tint from the timer.
  EXPECT_EQ(r.out, tint + "  (x2)\n" +
                       "wrote    /var/mobile/Library/Preferences/com.tavrin.zephlox.plist\n"
                       "posted   com.tavrin.zephlox.preferencechanged\n"
                       "reloaded root pane rows\n" +
                       tint + "  (after 0.5 s)\n" + "enabled = false\n");
  // The enabled setting is still stored as false from the command above, and the button posts its
  // signal all the same.
  r = zephlo({"settings", "wifi", "root"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            tint + "  (x2)\nposted   com.tavrin.zephlox-openwifi\n" + tint + "  (after 0.5 s)\n");
}

TEST_F(SettingsHostTest, DeviceSetRefusesBadValues) {
  // The first entry must name its type, since a loop over a bare braced list deduces the element
  // type from it; the nested braces alone would give none. The values fail in different ways: an
  // unknown word, an array of numbers, an unknown key, and a quoted string where a number belongs.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"device", "set", "Idiom", "watch"},
        {"device", "set", "InstalledURLSchemes", "[1,2]"},
        {"device", "set", "NoSuchKey", "1"},
        {"device", "set", "CoreFoundationVersion", "\"new\""}}) {
    auto r = zephlo(args);
    EXPECT_EQ(r.status, 2) << args[2] << r.err;
  }
  // An accepted value after the refusals shows that the command itself works, and that it prints
  // the device state with the change already in it.
  auto r = zephlo({"--json", "device", "set", "InterfaceStyle", "dark"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out).back()["InterfaceStyle"], "dark");
}

}  // namespace
}  // namespace zephlo::test
