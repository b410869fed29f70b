// zephlo sim over HTTP: the state and actions the page uses, live changes from other
// processes, and the guard that makes the server answer only its own page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "platform/base/UniqueFd.h"
#include "tests/simulation/hosts/zephlo/sim/SimTest.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SimHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startSim(root_.path(), sim_, port_);
    if (HasFatalFailure()) return;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  }
  void TearDown() override {
    if (sim_) {
      sim_->kill(SIGTERM);
      EXPECT_EQ(sim_->wait(), 0) << "SIGTERM ends it cleanly";
    }
  }
  json state() {
    auto r = client_->Get("/api/state");
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  }
  json act(const json& action, int expectStatus = 200) {
    auto r = client_->Post("/api/action", action.dump(), "application/json");
    EXPECT_TRUE(r) << action.dump();
    if (!r) return {};
    EXPECT_EQ(r->status, expectStatus) << action.dump() << " " << r->body;
    return json::parse(r->body);
  }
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
  s = act({{"type", "setValue"}, {"id", enabled["id"]}, {"value", false}});
  EXPECT_NE(s["files"]["domain"].get<std::string>().find("<key>enabled</key>"), std::string::npos);
  EXPECT_EQ(act({{"type", "setValue"}, {"id", enabled["id"]}, {"value", "no"}}, 400).count("error"),
            1u);

  auto reset = rowByLabel(s, "Reset Settings");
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
  std::atomic<int> events{0};
  httplib::Client stream("127.0.0.1", port_);
  std::thread reader([&] {
    stream.Get("/api/events", [&](const char* data, size_t size) {
      if (std::string(data, size).find("event: change") != std::string::npos) ++events;
      return events < 2;
    });
  });
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (events < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ASSERT_EQ(events, 1) << "the stream opens with the current sequence";
  auto tap = runCommand(ZEPHLO_BINARY, {"--root", root_.path().string(), "cc", "tap"});
  ASSERT_EQ(tap.status, 0) << tap.err;
  while (events < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(events, 2);
  stream.stop();
  reader.join();
  EXPECT_EQ(state()["tile"]["selected"], false);
}

// The sim's event stream, read on a thread of its own: how many changes it has told of, and a
// wait for the next one.
class EventStream {
 public:
  explicit EventStream(int port) : client_("127.0.0.1", port) {
    reader_ = std::thread([this] {
      client_.Get("/api/events", [this](const char* data, size_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::string_view chunk(data, size); chunk.find("event: change") != std::string::npos;
             chunk.remove_prefix(chunk.find("event: change") + 1)) {
          ++changes_;
        }
        cv_.notify_all();
        return !stopped_;
      });
    });
  }
  ~EventStream() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    client_.stop();
    reader_.join();
  }
  size_t changes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
  }
  // Waits for a change past the first `seen`; the bound only keeps a lost one from hanging the
  // suite.
  bool waitPast(size_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, 60s, [&] { return changes_ > seen; });
  }

 private:
  httplib::Client client_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t changes_ = 0;
  bool stopped_ = false;
};

TEST_F(SimHostTest, TheRootGoneMakesThePageNotLiveAndItsReturnBringsBackSignalsAndWatches) {
  EventStream events(port_);
  ASSERT_TRUE(events.waitPast(0)) << "the stream opens with the current sequence";
  // The state each change brings, until one holds.
  auto waitFor = [&](const std::function<bool(const json&)>& holds) {
    for (;;) {
      const size_t seen = events.changes();
      json s = state();
      if (holds(s) || !events.waitPast(seen)) return s;
    }
  };
  auto signalsAfter = [](const json& s, const std::string& text) {
    std::vector<std::string> signals;
    bool after = false;
    for (const auto& entry : s["log"]) {
      if (after && entry["kind"] == "signal") signals.push_back(entry["text"]);
      if (entry["text"].get<std::string>().find(text) != std::string::npos) after = true;
    }
    return signals;
  };
  const fs::path root = root_.path();
  const fs::path away = root.string() + ".away";
  EXPECT_EQ(state()["live"], json({{"ok", true}, {"reason", nullptr}}));

  // Moved away, then removed: the sim makes nothing in either place.
  fs::rename(root, away);
  json s = waitFor([](const json& s) { return s["live"]["ok"] == false; });
  const std::string gone = "the device root " + root.string() + " is gone";
  ASSERT_EQ(s["live"]["reason"], gone);
  std::error_code ec;
  fs::remove_all(away, ec);
  EXPECT_EQ(act({{"type", "ccTap"}}, 400)["error"], gone);
  EXPECT_FALSE(fs::exists(root)) << "a refused action makes no root";

  // A command run on the root makes it again and installs the device there.
  auto show = runCommand(ZEPHLO_BINARY, {"--root", root.string(), "device", "show"});
  ASSERT_EQ(show.status, 0) << show.err;
  s = waitFor([](const json& s) { return s["live"]["ok"] == true; });
  ASSERT_EQ(s["live"]["ok"], true) << s["log"].dump();
  const std::string back = "the device root " + root.string() + " is back";

  // Signals posted by another process reach it again, its actions write under the new root,
  // and the files are watched again.
  auto tap = runCommand(ZEPHLO_BINARY, {"--root", root.string(), "cc", "tap"});
  ASSERT_EQ(tap.status, 0) << tap.err;
  s = waitFor([&](const json& s) { return !signalsAfter(s, back).empty(); });
  EXPECT_EQ(signalsAfter(s, back),
            std::vector<std::string>{"com.tavrin.zephlox.preferencechanged"});
  EXPECT_EQ(act({{"type", "open"}})["screen"]["pane"], "root");
  const fs::path domain = root / "var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
  fs::remove(domain);
  const size_t seen = events.changes();
  std::ofstream(domain) << "<plist><dict/></plist>";
  EXPECT_TRUE(events.waitPast(seen)) << "a file changed by another hand is a change again";
}

TEST_F(SimHostTest, TheServiceSideOfTheDeviceFollowsOtherCommandsAndTheSignalsReachTheStandIn) {
  EventStream events(port_);
  ASSERT_TRUE(events.waitPast(0)) << "the stream opens with the current sequence";
  auto waitFor = [&](const std::function<bool(const json&)>& holds) {
    for (;;) {
      const size_t seen = events.changes();
      json s = state();
      if (holds(s) || !events.waitPast(seen)) return s;
    }
  };
  auto logged = [](const json& s, const std::string& kind, const std::string& text) {
    for (const auto& e : s["log"]) {
      if (e["kind"] == kind && e["text"].get<std::string>().find(text) != std::string::npos)
        return true;
    }
    return false;
  };
  auto zephlo = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    auto r = runCommand(ZEPHLO_BINARY, args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  const json fresh = state()["service"];
  EXPECT_EQ(fresh["device"], json({{"wifiOn", true},
                                   {"cellularData", true},
                                   {"cellularOffByService", false},
                                   {"joined", nullptr},
                                   {"networksInRange", json::array()},
                                   {"knownNetworks", json::array()},
                                   {"connectedBluetooth", json::array()}}));

  // The change signal of another process goes to the stand-in, which re-reads the domain.
  zephlo({"settings", "set", "root", "wifiLog", "false"});
  json s =
      waitFor([&](const json& s) { return logged(s, "service", "reads    preference domain"); });
  EXPECT_TRUE(logged(s, "service", "reads    preference domain")) << s["log"].dump();

  // With no history line to write, the join changes device.plist alone: that file's change is
  // what tells the page.
  const size_t seen = events.changes();
  zephlo({"service", "join", "Cafe", "--rssi", "-70", "--security", "WPA3"});
  ASSERT_TRUE(events.waitPast(seen)) << "a change of device.plist by another process";
  s = state();
  const json& joined = s["service"]["device"]["joined"];
  EXPECT_EQ(joined["name"], "Cafe");
  EXPECT_EQ(joined["rssi"], -70);
  EXPECT_EQ(joined["security"], "WPA3");
  EXPECT_EQ(s["service"]["device"]["knownNetworks"], json::array({"Cafe"}));

  // The banner request, posted by another process, is the stand-in's to answer, with the network
  // that process joined.
  zephlo({"switch", "alt"});
  s = waitFor([&](const json& s) { return !s["service"]["banner"].is_null(); });
  EXPECT_EQ(s["service"]["banner"]["message"], "Connected to Cafe") << s["log"].dump();

  // And what the page asks changes the same file that commands read.
  s = act({{"type", "serviceBluetoothConnect"}, {"name", "Car Kit"}});
  EXPECT_EQ(s["service"]["device"]["connectedBluetooth"], json::array({"Car Kit"}));
  s = act({{"type", "serviceLeave"}});
  EXPECT_TRUE(s["service"]["device"]["joined"].is_null());
  auto show = runCommand(ZEPHLO_BINARY, {"--root", root_.path().string(), "device", "show"});
  EXPECT_NE(show.out.find("Car Kit"), std::string::npos) << show.out;
  EXPECT_EQ(show.out.find("JoinedNetwork"), std::string::npos) << show.out;
}

TEST_F(SimHostTest, RequestsFromElsewhereAreRefused) {
  httplib::Headers foreignOrigin{{"Origin", "http://evil.example"}};
  auto r = client_->Get("/api/state", foreignOrigin);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  httplib::Headers rebinding{{"Host", "evil.example:" + std::to_string(port_)}};
  r = client_->Get("/api/state", rebinding);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  r = client_->Post("/api/action", "type=open", "application/x-www-form-urlencoded");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 415);
  r = client_->Post("/api/action", std::string(100 * 1024, ' '), "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                           "/device/Library/../../device.plist",
                           "/device/var/mobile/Library/Preferences/com.tavrin.zephlox.plist"}) {
    r = client_->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
  }
  r = client_->Get("/device/Library/PreferenceBundles/ZephloSettings.bundle/icon.png");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// An alert is part of the one screen: another client sees it at once (a change on the stream),
// everything on the phone behind it is refused with 409 and the reason, the controls beside the
// phone still work, and an answer from that other client closes it for all.
TEST_F(SimHostTest, AnAlertBlocksThePhoneForEveryClientUntilOneAnswersIt) {
  EventStream events(port_);
  ASSERT_TRUE(events.waitPast(0));
  httplib::Client other("127.0.0.1", port_);
  auto otherState = [&] {
    auto r = other.Get("/api/state");
    return r && r->status == 200 ? json::parse(r->body) : json();
  };
  json s = act({{"type", "open"}});
  const json reset = rowByLabel(s, "Reset Settings");
  json link;  // a row that opens a pane
  for (const auto& section : s["screen"]["sections"])
    for (const auto& row : section["rows"])
      if (link.is_null() && row["kind"] == "link") link = row;
  const json enabled = rowByKey(s, "enabled");
  ASSERT_FALSE(reset.is_null());
  ASSERT_FALSE(enabled.is_null());
  ASSERT_FALSE(link.is_null());
  size_t seen = events.changes();
  s = act({{"type", "tapRow"}, {"id", reset["id"]}});
  const json modal = s["screen"]["modal"];
  EXPECT_EQ(modal["kind"], "alert");
  EXPECT_EQ(modal["answers"], json::array({"choose"}));
  ASSERT_TRUE(events.waitPast(seen)) << "the alert is a change for every client";
  EXPECT_EQ(otherState()["presented"]["title"], "Reset Settings");
  EXPECT_EQ(otherState()["screen"]["modal"], modal);

  const std::string domainBefore = s["files"]["domain"].is_null() ? "" : s["files"]["domain"];
  const json behind[] = {
      {{"type", "tapRow"}, {"id", link["id"]}},
      {{"type", "tapRow"}, {"id", reset["id"]}},
      {{"type", "setValue"}, {"id", enabled["id"]}, {"value", false}},
      {{"type", "back"}},
      {{"type", "wifi"}},
      {{"type", "dismissBrowser"}},
  };
  for (const auto& action : behind) {
    SCOPED_TRACE(action.dump());
    auto r = other.Post("/api/action", action.dump(), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 409);
    EXPECT_EQ(json::parse(r->body)["error"], modal["reason"]);
  }
  EXPECT_NE(modal["reason"].get<std::string>().find("\"Reset Settings\""), std::string::npos)
      << modal["reason"];
  s = otherState();
  EXPECT_EQ(s["screen"]["pane"], "root") << "nothing behind the alert moved";
  EXPECT_EQ(s["presented"]["title"], "Reset Settings");
  EXPECT_EQ(s["files"]["domain"].is_null() ? "" : s["files"]["domain"], domainBefore);
  // Beside the phone: the tile still taps.
  const bool tile = s["tile"]["selected"];
  EXPECT_EQ(act({{"type", "ccTap"}})["tile"]["selected"], !tile);

  // Answered by the other client: gone for everyone, and the phone takes taps again.
  seen = events.changes();
  auto r = other.Post("/api/action", json({{"type", "choose"}, {"title", "Cancel"}}).dump(),
                      "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  ASSERT_TRUE(events.waitPast(seen)) << "the answer is a change for every client";
  s = state();
  EXPECT_TRUE(s["presented"].is_null());
  EXPECT_TRUE(s["screen"]["modal"].is_null());
  EXPECT_EQ(act({{"type", "back"}})["screen"]["kind"], "home");
}

// A raw connection to the sim: what HTTP clients would tidy away (two Host headers, HTTP/1.0)
// sent as written, and the answer read as it comes, the server's close included.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ && ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // One answer: its head (status line and fields) and its body, by its Content-Length.
  struct Answer {
    std::string head;
    std::string body;
    bool has(const std::string& line) const {
      return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
    std::string field(const std::string& name) const {
      std::smatch m;
      std::regex re("\r\n" + name + ": ([^\r]*)\r\n", std::regex::icase);
      return std::regex_search(head, m, re) ? m[1].str() : std::string();
    }
  };
  Answer read() {
    Answer a;
    size_t end;
    while ((end = data_.find("\r\n\r\n")) == std::string::npos && more()) {
    }
    if (end == std::string::npos) return a;
    a.head = data_.substr(0, end + 2);
    data_.erase(0, end + 4);
    const std::string length = a.field("Content-Length");
    const size_t n = length.empty() ? 0 : std::stoul(length);
    while (data_.size() < n && more()) {
    }
    a.body = data_.substr(0, n);
    data_.erase(0, std::min(n, data_.size()));
    return a;
  }
  // Whether the server closes the connection (a read that ends) with nothing more said; the
  // bound only keeps a server that never closes from hanging the suite.
  bool closedByServer(int boundMs = 60'000) {
    while (more(boundMs)) {
    }
    return eof_ && data_.empty();
  }

 private:
  bool more(int boundMs = 60'000) {
    pollfd p{fd_.get(), POLLIN, 0};
    if (::poll(&p, 1, boundMs) != 1) return false;
    char buf[16384];
    const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    data_.append(buf, static_cast<size_t>(n));
    return true;
  }
  platform::UniqueFd fd_;
  bool connected_ = false;
  bool eof_ = false;
  std::string data_;
};

TEST_F(SimHostTest, RawRequestsGetTheAnswerNamedAndRefusalsEndTheirConnection) {
  const std::string host = "127.0.0.1:" + std::to_string(port_);
  const std::string ours = "ws://" + host;
  struct Case {
    const char* what;
    std::string request;
    const char* status;  // the status line
    bool closes;         // the server ends the connection after its answer
  };
  const Case cases[] = {
      {"a Host of another name", "GET /api/state HTTP/1.1\r\nHost: evil.example:1\r\n\r\n",
       "HTTP/1.1 403 Forbidden", true},
      {"a refusal asked to close",
       "GET /api/state HTTP/1.1\r\nHost: " + host +
           "\r\nOrigin: http://evil.example\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 403 Forbidden", true},
      {"a method the path does not take",
       "DELETE /api/state HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed", true},
      {"the live socket without an upgrade", "GET /api/live HTTP/1.1\r\nHost: " + host + "\r\n\r\n",
       "HTTP/1.1 426 Upgrade Required", true},
      {"two Host headers",
       "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nHost: evil.example:1\r\n\r\n",
       "HTTP/1.1 400 Bad Request", true},
      {"two Host headers, the foreign one first",
       "GET /api/state HTTP/1.1\r\nHost: evil.example:1\r\nHost: " + host + "\r\n\r\n",
       "HTTP/1.1 400 Bad Request", true},
      {"HTTP/1.1 without a Host", "GET /api/state HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
       true},
      {"HTTP/1.0", "GET /api/state HTTP/1.0\r\nHost: " + host + "\r\n\r\n", "HTTP/1.0 200 OK",
       true},
      {"HTTP/1.0 refused", "GET /api/live HTTP/1.0\r\nHost: " + host + "\r\n\r\n",
       "HTTP/1.0 426 Upgrade Required", true},
      {"HTTP/1.1 asked to close",
       "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK", true},
      {"HTTP/1.0 asking to keep the connection",
       "GET /api/state HTTP/1.0\r\nHost: " + host + "\r\nConnection: keep-alive\r\n\r\n",
       "HTTP/1.0 200 OK", false},
      {"HTTP/1.1", "GET /api/state HTTP/1.1\r\nHost: " + host + "\r\n\r\n", "HTTP/1.1 200 OK",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port_);
    ASSERT_TRUE(conn.connected());
    conn.send(c.request);
    const auto answer = conn.read();
    ASSERT_EQ(answer.head.substr(0, answer.head.find("\r\n")), c.status) << answer.head;
    // What every answer carries, built from the address served whatever the request named.
    const std::string csp = answer.field("Content-Security-Policy");
    EXPECT_NE(csp.find("connect-src 'self' " + ours + ";"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("evil"), std::string::npos) << csp;
    EXPECT_EQ(answer.field("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(answer.field("Cross-Origin-Resource-Policy"), "same-origin");
    EXPECT_NE(answer.field("Permissions-Policy").find("camera=()"), std::string::npos);
    const bool http10 = c.request.find("HTTP/1.0\r\n") != std::string::npos;
    // HTTP/1.0 closes unless both sides say otherwise; HTTP/1.1 says when it closes.
    if (c.closes) {
      EXPECT_EQ(answer.field("Connection"), http10 ? "" : "close") << answer.head;
      EXPECT_TRUE(conn.closedByServer());
    } else {
      EXPECT_EQ(answer.field("Connection"), http10 ? "keep-alive" : "") << answer.head;
      conn.send("GET /api/state HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(conn.read().head.substr(0, 15), "HTTP/1.1 200 OK") << "the connection goes on";
    }
    if (answer.head.find(" 200 ") == std::string::npos) {
      EXPECT_TRUE(json::parse(answer.body, nullptr, false)["error"].is_string()) << answer.body;
    }
  }
}

// The event stream to an HTTP/1.0 client has no chunks: the events are the body.
TEST_F(SimHostTest, AnHttp10EventStreamIsUnchunked) {
  RawConnection conn(port_);
  ASSERT_TRUE(conn.connected());
  conn.send("GET /api/events HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n");
  const auto answer = conn.read();
  EXPECT_EQ(answer.head.substr(0, 15), "HTTP/1.0 200 OK") << answer.head;
  EXPECT_EQ(answer.field("Transfer-Encoding"), "");
  EXPECT_EQ(answer.field("Connection"), "");
}

// A connection that sends nothing is cut (here after a moment: --silent-timeout), so that silent
// sockets cannot hold the cap; one that has asked is answered as ever.
TEST(SimSilentConnectionTest, IsCutByTheServer) {
  TempDir root;
  std::unique_ptr<ChildProcess> sim;
  int port = 0;
  startSim(root.path(), sim, port, {"--silent-timeout", "0.2"});
  if (::testing::Test::HasFatalFailure()) return;
  RawConnection silent(port);
  ASSERT_TRUE(silent.connected());
  // The bound is a hundred times the delay asked for, and below the 30 s a connection may wait
  // between requests, which would end a silent one too.
  EXPECT_TRUE(silent.closedByServer(20'000));
  RawConnection asking(port);
  ASSERT_TRUE(asking.connected());
  asking.send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_EQ(asking.read().head.substr(0, 15), "HTTP/1.1 200 OK");
  sim->kill(SIGTERM);
  EXPECT_EQ(sim->wait(), 0);
}

}  // namespace
}  // namespace zephlo::test
