// `zephlo service`, the stand-in of the Zephlo service, as a person drives it from a terminal:
// a setting flipped in one command shows in the next, and `service run` answers each signal
// with the files as they are then, also once the preference domain is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

// Runs the service's events as separate commands on one temporary root, and also as a long-lived
// `service run` that other commands signal. Settings, joined networks and the preference file all
// live under that root, so each step builds on the ones before it in the same test. Results are
// picked out of the JSON output by the action they name. With the running service, a test sends
// one signal and waits for its answer before it sends the next.
class ServiceHostTest : public ::testing::Test {
 protected:
  std::vector<std::string> args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), {"--root", root_.path().string()});
    return rest;
  }
  CommandResult zephlo(std::vector<std::string> rest) {
    auto r = runCommand(ZEPHLO_BINARY, args(std::move(rest)));
    return r;
  }
  // The one action line of kind `kind` that a --json command printed.
  nlohmann::json action(const CommandResult& r, const std::string& kind) {
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      auto j = nlohmann::json::parse(line);
      // On a line without these keys, operator[] of a mutable json object adds a null, which
      // equals no string, so other effects and result lines are passed over without an exception.
      if (j["effect"] == "service" && j["action"] == kind) return j;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a null json goes back.
    // Indexed by a key it gives null again, which equals neither true nor false.
    ADD_FAILURE() << "no " << kind << " in " << r.out;
    return {};
  }
  TempDir root_;
};

TEST_F(ServiceHostTest, SkipPasscodeFlippedInTheSettingsShowsAtTheNextLock) {
  ASSERT_EQ(zephlo({"settings", "edit", "white", "whiteList1", "Home"}).status, 0);
  ASSERT_EQ(zephlo({"service", "join", "Home"}).status, 0);

  // Nothing has stored useNoPass yet, so this first lock shows its default: the passcode is
  // skipped for a network on the white list.
  auto lock = zephlo({"--json", "service", "lock"});
  ASSERT_EQ(lock.status, 0) << lock.err;
  EXPECT_EQ(action(lock, "passcode")["skipped"], true);

  ASSERT_EQ(zephlo({"settings", "set", "white", "useNoPass", "false"}).status, 0);
  lock = zephlo({"--json", "service", "lock"});
  EXPECT_EQ(action(lock, "passcode")["skipped"], false);

  ASSERT_EQ(zephlo({"settings", "set", "white", "useNoPass", "true"}).status, 0);
  lock = zephlo({"service", "lock"});
  EXPECT_NE(lock.out.find("passcode skipped: whitelisted network Home"), std::string::npos)
      << lock.out;
}

TEST_F(ServiceHostTest, RunKeepsGoingWithTheDefaultsOnceTheDomainIsDeleted) {
  // Joined, so that the banner request has a network to show.
  ASSERT_EQ(zephlo({"service", "join", "Home"}).status, 0);
  ChildProcess run(ZEPHLO_BINARY, args({"--json", "service", "run"}), true);
  auto line = run.readLine();
  ASSERT_TRUE(line && line->find("observing 4 signals") != std::string::npos)
      << line.value_or("(nothing)");
  // Each signal's answer ends with a line of this kind.
  auto next = [&](const std::string& kind) {
    // Lines that do not match are read and dropped for good, so the calls must ask for answers in
    // the order their signals were sent. The loop ends without a match only when the process has
    // no more lines to give.
    for (auto l = run.readLine(); l; l = run.readLine()) {
      if (l->front() != '{') continue;
      auto j = nlohmann::json::parse(*l);
      if (j["effect"] == "service" && j["action"] == kind) return j;
    }
    ADD_FAILURE() << "service run ended before a " << kind;
    // The type is spelled out because both returns of the lambda must deduce the same one.
    return nlohmann::json();
  };

  ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  EXPECT_NE(next("reread")["summary"].get<std::string>().find("1 of 37"), std::string::npos);
  ASSERT_EQ(zephlo({"activator", "fire"}).status, 0);
  EXPECT_EQ(next("banner")["sound"], false);

  // The file is removed behind the service's back, with no signal to announce it. The next banner
  // goes from sound false to true, so the answer comes from the defaults and not from a value kept
  // in memory.
  fs::remove(root_.path() / "var/mobile/Library/Preferences/com.tavrin.zephlox.plist");
  ASSERT_EQ(zephlo({"activator", "fire"}).status, 0);
  EXPECT_EQ(next("banner")["sound"], true);
  ASSERT_EQ(zephlo({"settings", "wifi", "root"}).status, 0);
  EXPECT_EQ(next("open-wifi")["url"], "prefs:root=WIFI");

  run.kill(SIGTERM);
  EXPECT_EQ(run.wait(), 0);
}

TEST_F(ServiceHostTest, EventsShareTheDeviceAndRefuseWhatCannotBe) {
  ASSERT_EQ(zephlo({"service", "join", "Cafe", "--rssi", "-60", "--security", "WPA3"}).status, 0);
  ASSERT_EQ(zephlo({"settings", "set", "wifi", "macAddress", "true"}).status, 0);
  auto list = zephlo({"--json", "service", "wifi-list"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The copy is needed: action returns a temporary, and a reference into it would dangle after
  // this statement.
  const auto cafe = action(list, "wifi-list")["networks"].at(0);
  EXPECT_EQ(cafe["name"], "Cafe");
  EXPECT_EQ(cafe["joined"], true);
  EXPECT_EQ(cafe["rssi"], -60);
  EXPECT_EQ(cafe["security"], "WPA3");
  EXPECT_TRUE(cafe.contains("mac"));

  ASSERT_EQ(zephlo({"service", "leave"}).status, 0);
  list = zephlo({"--json", "service", "wifi-list"});
  // Leaving clears only the joined mark, and the network stays in the list.
  EXPECT_EQ(action(list, "wifi-list")["networks"].at(0)["joined"], false);

  // In turn: an empty name, a positive signal strength, one that is no number, an empty device
  // name, and a missing subcommand. Each must end with status 2 before anything reaches standard
  // output.
  for (const auto& bad :
       std::vector<std::vector<std::string>>{{"service", "join", ""},
                                             {"service", "join", "Cafe", "--rssi", "5"},
                                             {"service", "join", "Cafe", "--rssi", "weak"},
                                             {"service", "bluetooth", "connect", ""},
                                             {"service", "bluetooth"}}) {
    const auto r = zephlo(bad);
    EXPECT_EQ(r.status, 2) << bad.back() << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

}  // namespace
}  // namespace zephlo::test
