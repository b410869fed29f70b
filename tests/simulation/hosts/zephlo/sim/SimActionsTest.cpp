// zephlo sim's actions as the page sends them: the window tint after a device change, a value no
// control gives refused, a failed action that leaves every file as it was, and the service
// stand-in's events reading the settings as the page has just left them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "platform/base/UniqueFd.h"
#include "tests/simulation/hosts/zephlo/sim/SimTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using nlohmann::json;

// Starts a `zephlo sim` process for each test and sends it actions over plain loopback sockets,
// one connection to an action. The HTTP status and JSON body come back in this struct, and the
// body holds the new page state or an "error". Tests chain their calls: the row ids an action
// needs are taken from the state an earlier answer gave, so a pane must be open before its rows
// can be used. What reached the disk is checked in the device directory itself.
struct Answer {
  // Stays 0 when no answer could be read, so a comparison with an HTTP status fails as well.
  int status = 0;
  json body;
};

class SimActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { startSim(root_.path(), sim_, port_); }
  void TearDown() override {
    // The pointer is still empty if the sim could not be started.
    if (sim_) sim_->kill(SIGTERM);
  }

  // One POST /api/action on a connection of its own, read to its end.
  Answer act(const json& action) {
    // Owns the socket, so it is closed on the early returns too.
    const platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Answer answer;
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // The ASSERT macros need a function returning void; this records the failure and lets an
      // empty answer go back.
      ADD_FAILURE() << "cannot connect";
      return answer;
    }
    const std::string body = action.dump();
    // The server refuses requests whose Host or Origin is not its own address, so both are built
    // from the port it was started on.
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    const std::string request =
        "POST /api/action HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    // Without MSG_NOSIGNAL, a server that had already closed the connection would end the whole
    // test program with SIGPIPE; with it the send returns an error that the check reports.
    EXPECT_EQ(::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    std::string response;
    char buf[65536];
    ssize_t n;
    // The request asks for "Connection: close", so the server's close, a read of 0 bytes, marks
    // the end of the answer and no length has to be worked out.
    while ((n = ::recv(fd.get(), buf, sizeof buf, 0)) > 0) {
      response.append(buf, static_cast<size_t>(n));
    }
    std::smatch m;
    if (!std::regex_search(response, m, std::regex(R"(^HTTP/1\.1 (\d+))"))) {
      ADD_FAILURE() << "no status line: " << response.substr(0, 200);
      return answer;
    }
    answer.status = std::stoi(m[1]);
    const auto at = response.find("\r\n\r\n");
    // The 4 skips the blank line's own characters. With exceptions off, a body that is not JSON
    // becomes a discarded value instead of throwing.
    if (at != std::string::npos) answer.body = json::parse(response.substr(at + 4), nullptr, false);
    return answer;
  }

  // Declared before `sim_` and so destroyed after it: the process handle goes before the directory
  // the process works on.
  TempDir root_;
  std::unique_ptr<ChildProcess> sim_;
  int port_ = 0;
};

TEST_F(SimActionsTest, TheWindowTintSurvivesEveryDeviceChange) {
  auto a = act({{"type", "open"}});
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(a.body["windowTint"], json::array({0.05, 0.13, 0.28, 0.85}));
  a = act({{"type", "device"}, {"style", "dark"}});
  ASSERT_EQ(a.status, 200) << a.body;
  // The three colour parts change with the style while the fourth, 0.85, is the same in light and
  // dark.
  EXPECT_EQ(a.body["windowTint"], json::array({0.75, 0.82, 0.93, 0.85}))
      << "the dark accent, with the tint's alpha";
  a = act({{"type", "device"}, {"style", "light"}});
  EXPECT_EQ(a.body["windowTint"], json::array({0.05, 0.13, 0.28, 0.85}));
}

TEST_F(SimActionsTest, AValueNoControlGivesIsRefusedWithWhatItAllows) {
  auto a = act({{"type", "open"}});
  const json slider = rowByKey(a.body, "scrollSize");
  ASSERT_FALSE(slider.is_null());
  // 250 lies between two steps of 100, so it is refused, not rounded; 400 below is on a step and
  // is taken.
  a = act({{"type", "setValue"}, {"id", slider["id"]}, {"value", 250}});
  EXPECT_EQ(a.status, 400);
  EXPECT_NE(a.body["error"].get<std::string>().find("steps of 100"), std::string::npos) << a.body;
  a = act({{"type", "setValue"}, {"id", slider["id"]}, {"value", 400}});
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(rowByKey(a.body, "scrollSize")["value"], 400);
}

TEST_F(SimActionsTest, AFailedActionLeavesEveryFileAsItWas) {
  // Writes device.plist first, so there are bytes to compare. It also sets "pad", so that a
  // refused action that still applied its "phone" would change them.
  ASSERT_EQ(act({{"type", "device"}, {"idiom", "pad"}}).status, 200);
  const auto devicePlist = root_.path() / "device.plist";
  const std::string before = bytesOf(devicePlist);
  ASSERT_FALSE(before.empty());
  struct Case {
    const char* what;
    json action;
  } cases[] = {
      {"a good field beside a bad one",
       {{"type", "device"}, {"idiom", "phone"}, {"style", "sepia"}}},
      {"a field of the wrong kind", {{"type", "device"}, {"language", json::object()}}},
      {"a device that is not paired", {{"type", "bluetoothRemove"}, {"index", 7}}},
      {"an organizer field of the wrong kind",
       {{"type", "organizer"}, {"library", true}, {"showTweaks", 3}}},
      {"a network without a name", {{"type", "serviceJoin"}, {"name", ""}}},
      {"a signal stronger than 0 dBm", {{"type", "serviceJoin"}, {"name", "Home"}, {"rssi", 5}}},
      {"a strength that is not a whole number",
       {{"type", "serviceJoin"}, {"name", "Home"}, {"rssi", -50.5}}},
      {"a Bluetooth device without a name", {{"type", "serviceBluetoothConnect"}, {"name", ""}}},
      {"a field the device does not have", {{"type", "device"}, {"colour", "red"}}},
      {"a good device field beside an unknown one",
       {{"type", "device"}, {"idiom", "phone"}, {"colour", "red"}}},
      {"a misspelt organizer field", {{"type", "organizer"}, {"library", true}, {"Library", 1}}},
      {"a field an action without fields is given",
       {{"type", "serviceLeave"}, {"network", "Home"}}},
  };
  // The cases share one sim and one `before`: since none may change anything, each starts from the
  // same state.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(act(c.action).status, 400);
    EXPECT_EQ(bytesOf(devicePlist), before);
    // Two cases ask for the organizer library beside a bad field; the file's absence shows that
    // the good half was not carried out before the bad one was found.
    EXPECT_FALSE(std::filesystem::exists(
        root_.path() / "Library/MobileSubstrate/DynamicLibraries/PreferenceOrganizer2.dylib"));
  }
}

TEST_F(SimActionsTest, AnUnknownFieldIsRefusedWithTheFieldsTheActionTakes) {
  // Kept to compare with the tile after the refused tap, since a tap that went through would
  // change it.
  const json tile = act({{"type", "open"}}).body["tile"];
  auto a = act({{"type", "device"}, {"colour", "red"}});
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["error"],
            "\"device\" takes no field \"colour\" (it takes \"platformVersion\", \"idiom\", "
            "\"style\", \"language\", \"installedURLSchemes\")");
  // A field is refused even on an action that takes none; it is not silently dropped.
  a = act({{"type", "ccTap"}, {"id", 3}});
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body["error"], "\"ccTap\" takes no field \"id\" (it takes none)");
  EXPECT_EQ(act({{"type", "open"}}).body["tile"], tile) << "the refused tap did nothing";
}

TEST_F(SimActionsTest, TheLockScreenReadsSkipPasscodeAsThePageLeftIt) {
  act({{"type", "open"}});
  // The inner call runs first and gives the id of the row to tap; the pane that opens supplies the
  // ids used from here on.
  auto a = act({{"type", "tapRow"},
                {"id", rowByLabel(act({{"type", "open"}}).body, "White List Settings")["id"]}});
  ASSERT_EQ(a.body["screen"]["pane"], "white") << a.body;
  // The name must be stored before the join, and match it exactly, for the network to count as
  // whitelisted.
  a = act({{"type", "editText"}, {"id", rowByKey(a.body, "whiteList1")["id"]}, {"text", "Home"}});
  ASSERT_EQ(a.status, 200) << a.body;
  a = act({{"type", "serviceJoin"}, {"name", "Home"}, {"rssi", -61}, {"security", "WPA3"}});
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body["service"]["device"]["joined"]["name"], "Home");
  EXPECT_EQ(a.body["service"]["device"]["joined"]["rssi"], -61);
  EXPECT_TRUE(a.body["service"]["banner"].is_null())
      << "no banner for a whitelisted network while \"Notify by whitelist\" is off";

  // On, off and on again: the third step shows that an earlier answer is not remembered in either
  // direction.
  struct Step {
    bool useNoPass;
    bool skipped;
    const char* reason;
  } steps[] = {
      {true, true, "whitelisted network Home (\"Skip Passcode\")"},
      {false, false, "Home is whitelisted but \"Skip Passcode\" is off"},
      {true, true, "whitelisted network Home (\"Skip Passcode\")"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.useNoPass ? "Skip Passcode on" : "Skip Passcode off");
    // The id comes from the latest answer, which after the first round is that of "serviceLock";
    // the white pane is still open, so its rows are in that state too.
    a = act({{"type", "setValue"},
             {"id", rowByKey(a.body, "useNoPass")["id"]},
             {"value", step.useNoPass}});
    ASSERT_EQ(a.status, 200) << a.body;
    // The very next action, with nothing restarted: the stand-in reads the domain afresh.
    a = act({{"type", "serviceLock"}});
    ASSERT_EQ(a.status, 200) << a.body;
    // Refers into `a.body`, so it holds only until `a` is assigned again in the next round.
    const json& lock = a.body["service"]["lockScreen"];
    EXPECT_EQ(lock["skipped"], step.skipped);
    EXPECT_EQ(lock["reason"], step.reason);
    // The whole array is compared: the lock must cause this one action and no other.
    EXPECT_EQ(a.body["service"]["lastStep"]["actions"],
              json::array(
                  {{{"action", "passcode"}, {"reason", step.reason}, {"skipped", step.skipped}}}));
  }
}

}  // namespace
}  // namespace zephlo::test
