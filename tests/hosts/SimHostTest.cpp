// zephlo sim over HTTP: the state and actions the page uses, live changes from other
// processes, and the guard that makes the server answer only its own page.
#include <httplib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "ChildProcess.h"
#include "TempDevice.h"

namespace zephlo::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Gives each test its own zephlo sim process on a fresh temporary root. SetUp learns the port from
// the child's output, the tests then talk to it over HTTP through state() and act(), and TearDown
// stops it and checks its exit status.
class SimHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so the real number is known only from the URL the
    // child prints.
    sim_ = std::make_unique<ChildProcess>(
        ZEPHLO_BINARY, std::vector<std::string>{"--root", root_.path().string(), "sim", "--port", "0"}, true);
    auto line = sim_->readLine();
    ASSERT_TRUE(line) << "no URL line";
    std::smatch m;
    // The match results point into *line, so line must stay alive until the port has been taken
    // from m[1].
    ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/)"))) << *line;
    port_ = std::stoi(m[1]);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the process may not have
    // been created.
    if (sim_) {
      sim_->kill(SIGTERM);
      EXPECT_EQ(sim_->wait(), 0) << "SIGTERM ends it cleanly";
    }
  }
  // ASSERT macros work only in functions returning void, so a failed request is recorded with
  // EXPECT and the caller carries on with a null value.
  json state() {
    auto r = client_->Get("/api/state");
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  }
  // Returns the parsed body for an expected error status too, so a caller can inspect the error.
  // After a successful action the body is the new state, which is why tests assign it back to s.
  json act(const json& action, int expectStatus = 200) {
    auto r = client_->Post("/api/action", action.dump(), "application/json");
    EXPECT_TRUE(r) << action.dump();
    if (!r) return {};
    EXPECT_EQ(r->status, expectStatus) << action.dump() << " " << r->body;
    return json::parse(r->body);
  }
  // Returns a copy of the first match, or null if there is none. Indexing const JSON requires the
  // member to exist, so every row visited before the match must have a "key".
  static json rowByKey(const json& s, const std::string& key) {
    for (const auto& section : s["screen"]["sections"]) {
      for (const auto& row : section["rows"]) {
        if (row["key"] == key) return row;
      }
    }
    return nullptr;
  }
  static json rowByLabel(const json& s, const std::string& label) {
    for (const auto& section : s["screen"]["sections"]) {
      for (const auto& row : section["rows"]) {
        if (row["label"] == label) return row;
      }
    }
    return nullptr;
  }
  // Declared first so that it is destroyed last, after the client and the child process that use
  // the directory.
  TempDir root_;
  std::unique_ptr<ChildProcess> sim_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
};

TEST_F(SimHostTest, TheRootPaneAsThePageShowsItAndFlippingEnabledWritesTheFile) {
  auto s = state();
  EXPECT_EQ(s["screen"]["kind"], "home");
  s = act({{"type", "open"}});
  EXPECT_EQ(s["screen"]["pane"], "root");
  EXPECT_EQ(s["screen"]["header"]["title"], "Zephlo X");
  EXPECT_EQ(s["screen"]["rightButton"]["title"], "Wi-Fi");
  EXPECT_EQ(s["windowTint"], json::array({0.05, 0.13, 0.28, 0.85}));
  auto enabled = rowByKey(s, "enabled");
  ASSERT_FALSE(enabled.is_null());
  EXPECT_EQ(enabled["value"], true);
  // Rows are addressed by the id found in the state, not by their preference key.
  s = act({{"type", "setValue"}, {"id", enabled["id"]}, {"value", false}});
  EXPECT_NE(s["files"]["domain"].get<std::string>().find("<key>enabled</key>"), std::string::npos);
  // The same row id is used again with text where the switch takes a boolean. The result is not
  // assigned to s, which still holds the last good state for the lookup below.
  EXPECT_EQ(act({{"type", "setValue"}, {"id", enabled["id"]}, {"value", "no"}}, 400).count("error"), 1u);

  auto reset = rowByLabel(s, "Reset Settings");
  // Tapping the row only presents the alert; the settings file goes away once OK is chosen.
  s = act({{"type", "tapRow"}, {"id", reset["id"]}});
  EXPECT_EQ(s["presented"]["title"], "Reset Settings");
  s = act({{"type", "choose"}, {"title", "OK"}});
  EXPECT_TRUE(s["presented"].is_null());
  EXPECT_TRUE(s["files"]["domain"].is_null());
  s = act({{"type", "device"}, {"style", "dark"}});
  EXPECT_EQ(s["screen"]["header"]["titleColor"], json::array({0.75, 0.82, 0.93, 0.55}));
  EXPECT_EQ(s["screen"]["switchOnTint"], json::array({0.75, 0.82, 0.93, 0.6}));
}

TEST_F(SimHostTest, AChangeByAnotherProcessReachesTheEventStream) {
  // Incremented on the reader thread and polled by the test thread, hence atomic.
  std::atomic<int> events{0};
  httplib::Client stream("127.0.0.1", port_);
  std::thread reader([&] {
    stream.Get("/api/events", [&](const char* data, size_t size) {
      if (std::string(data, size).find("event: change") != std::string::npos) ++events;
      // Returning false ends the Get, so the reader finishes by itself after the second counted
      // chunk.
      return events < 2;
    });
  });
  // One deadline covers both waits, so the opening event and the change must arrive within five
  // seconds together.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (events < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(events, 1) << "the stream opens with the current sequence";
  auto tap = runCommand(ZEPHLO_BINARY, {"--root", root_.path().string(), "cc", "tap"});
  ASSERT_EQ(tap.status, 0) << tap.err;
  while (events < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(events, 2);
  // Ends the Get if the second event never came; without it the join could wait forever.
  stream.stop();
  reader.join();
  EXPECT_EQ(state()["tile"]["selected"], false);
}

TEST_F(SimHostTest, RequestsFromElsewhereAreRefused) {
  httplib::Headers foreignOrigin{{"Origin", "http://evil.example"}};
  auto r = client_->Get("/api/state", foreignOrigin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // The port is the right one here, so the host name alone must cause the refusal.
  httplib::Headers rebinding{{"Host", "evil.example:" + std::to_string(port_)}};
  r = client_->Get("/api/state", rebinding);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  // A browser can send this content type from another site's form without a preflight request, so
  // the server must insist on JSON.
  r = client_->Post("/api/action", "type=open", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 415);
  // 102,400 bytes under the accepted content type, so that 413 rather than 415 is the answer.
  r = client_->Post("/api/action", std::string(100 * 1024, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/device/Library/../../device.plist",
                           "/device/var/mobile/Library/Preferences/com.tavrin.zephlox.plist"}) {
    r = client_->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
  }
  // A bundle resource under /device/ is served, so the 404s above are not a refusal of that whole
  // prefix.
  r = client_->Get("/device/Library/PreferenceBundles/ZephloSettings.bundle/icon.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

}  // namespace
}  // namespace zephlo::test
