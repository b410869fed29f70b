// Signals through the zephlo host on roots whose notify directories are not what they should be:
// a post never reaches outside the root, a watch or the page that cannot register says so (the
// watch fails), and a watch whose directory is removed under it keeps receiving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdio.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChange = "com.tavrin.zephlox.preferencechanged";

class NotifyHostTest : public ::testing::Test {
 protected:
  std::vector<std::string> args(std::vector<std::string> rest) const {
    rest.insert(rest.begin(), {"--root", root_.path().string()});
    return rest;
  }
  CommandResult zephlo(std::vector<std::string> rest) {
    return runCommand(ZEPHLO_BINARY, args(std::move(rest)));
  }
  fs::path notify() const { return root_.path() / "var/run/notify"; }
  TempDir root_;
};

TEST_F(NotifyHostTest, ATapLeavesTheFilesOfADirectoryTheChangeSignalLinksTo) {
  TempDir outside("zephlo-outside");
  for (const char* file : {"notes.txt", "4194304-00000000deadbeef"}) {
    std::ofstream(outside.path() / file) << "kept";
  }
  fs::create_directories(notify());
  fs::create_directory_symlink(outside.path(), notify() / kChange);

  auto r = zephlo({"cc", "tap"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* file : {"notes.txt", "4194304-00000000deadbeef"}) {
    EXPECT_TRUE(fs::is_regular_file(outside.path() / file)) << file << " was removed";
  }
}

TEST_F(NotifyHostTest, AWatchThatCannotRegisterFailsAndSaysWhy) {
  fs::create_directories(notify());
  std::ofstream(notify() / "com.tavrin.zephlox.bt") << "";
  // The timeout only ends a watch that wrongly went on watching.
  auto r = zephlo({"watch", "--timeout", "30"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("zephlo watch: cannot watch com.tavrin.zephlox.bt: " +
                       (notify() / "com.tavrin.zephlox.bt").string() + ": Not a directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("watching"), std::string::npos) << r.err;
}

TEST_F(NotifyHostTest, ThePagesLivePanelSaysWhichSignalItCannotObserve) {
  fs::create_directories(notify());
  std::ofstream(notify() / "com.tavrin.zephlox.bt") << "";
  ChildProcess sim(ZEPHLO_BINARY, args({"sim", "--port", "0"}), true);
  auto line = sim.readLine();
  std::smatch port;
  ASSERT_TRUE(line && std::regex_search(*line, port, std::regex(R"(127\.0\.0\.1:(\d+)/)")))
      << line.value_or("");
  httplib::Client client("127.0.0.1", std::stoi(port[1]));
  auto r = client.Get("/api/state");
  ASSERT_TRUE(r && r->status == 200);
  const auto state = nlohmann::json::parse(r->body);
  std::vector<std::string> errors;
  for (const auto& entry : state["log"]) {
    if (entry["kind"] == "error") errors.push_back(entry["text"]);
  }
  EXPECT_EQ(errors, std::vector<std::string>{"cannot observe com.tavrin.zephlox.bt: " +
                                             (notify() / "com.tavrin.zephlox.bt").string() +
                                             ": Not a directory"});
  sim.kill(SIGTERM);
  EXPECT_EQ(sim.wait(), 0);
}

// Whether `dir` holds an entry, once one comes (a bound that only keeps a lost one from hanging
// the suite).
bool waitForAnEntry(const fs::path& dir) {
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    if (fs::directory_iterator(dir, ec) != fs::directory_iterator()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(NotifyHostTest, AWatchRegistersAgainWhenTheNotifyDirectoryIsRemovedAndFailsWhenItCannot) {
  ChildProcess watch(ZEPHLO_BINARY, args({"watch", kChange}), true);
  auto ready = watch.readLine();
  ASSERT_TRUE(ready && ready->find("watching 1 signal") != std::string::npos) << ready.value_or("");

  // Moved away first, so that the watch, registering again meanwhile, cannot race the removal.
  fs::rename(notify(), root_.path() / "removed");
  std::error_code ec;
  fs::remove_all(root_.path() / "removed", ec);
  ASSERT_TRUE(waitForAnEntry(notify() / kChange)) << "the watch did not register again";
  ASSERT_EQ(zephlo({"cc", "tap"}).status, 0);
  auto line = watch.readLine();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find(kChange), std::string::npos) << *line;

  // Its directory swapped for a file in one step: the registration cannot be made again, and the
  // watch ends.
  std::ofstream(root_.path() / "file") << "";
  ASSERT_EQ(::renameat2(AT_FDCWD, (root_.path() / "file").c_str(), AT_FDCWD,
                        (notify() / kChange).c_str(), RENAME_EXCHANGE),
            0);
  auto lost = watch.readLine();
  ASSERT_TRUE(lost);
  EXPECT_NE(lost->find("zephlo watch: stopped watching " + std::string(kChange)), std::string::npos)
      << *lost;
  EXPECT_EQ(watch.wait(), 1);
}

TEST_F(NotifyHostTest, AWatchWhoseRootIsMovedAwayEndsAndSaysSo) {
  ChildProcess watch(ZEPHLO_BINARY, args({"watch", kChange}), true);
  auto ready = watch.readLine();
  ASSERT_TRUE(ready && ready->find("watching 1 signal") != std::string::npos) << ready.value_or("");
  // Still a directory, with the watch's registration in it, but no longer the device root.
  const fs::path away = root_.path().string() + ".away";
  fs::rename(root_.path(), away);
  auto lost = watch.readLine();
  EXPECT_EQ(watch.wait(), 1);
  ASSERT_TRUE(lost);
  EXPECT_EQ(*lost, "zephlo watch: stopped watching " + std::string(kChange) + ": the device root " +
                       root_.path().string() + " is gone");
  EXPECT_TRUE(fs::is_empty(away / "var/run/notify" / kChange)) << "its registration went with it";
  fs::rename(away, root_.path());
}

}  // namespace
}  // namespace zephlo::test
