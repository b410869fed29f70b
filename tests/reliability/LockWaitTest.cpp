// A writer stopped inside its locked write (a debugger, SIGSTOP, a swapped-out app) for longer
// than any pause a live writer makes: the next writer, the real zephlo host, waits for it as long
// as it takes, never writes before it, and loses nothing once it goes on. That the next writer is
// waiting is seen in the kernel's lock table, not guessed from a clock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/FileLock.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

// How many processes wait in /proc/locks for the flock on `file`.
int waitersOn(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  int waiters = 0;
  while (std::getline(locks, line)) {
    // "1: -> FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, pid, id;
    fields >> number >> arrow >> kind >> mode >> access >> pid >> id;
    if (arrow != "->" || kind != "FLOCK") continue;
    if (id.substr(id.rfind(':') + 1) == std::to_string(st.st_ino)) ++waiters;
  }
  return waiters;
}

class LockWaitTest : public TempDeviceTest {};

TEST_F(LockWaitTest, TheNextWriterWaitsOutAStoppedHolderAndLosesNothing) {
  const auto sideFile = platform::FileLock::sideFileOf(hostPath(kDomain));
  ASSERT_TRUE(platform::writePropertyList(kDomain, platform::Dictionary{{"sound", false}}));

  ChildProcess holder({"write-pausing", root().string(), std::string(kDomain), "held"});
  ASSERT_EQ(holder.readLine(60s), "inside");  // it has stopped itself with the lock held
  const std::string before = readBytes(kDomain);

  ChildProcess next(ZEPHLO_BINARY,
                    {"--root", root().string(), "settings", "edit", "white", "whiteList1", "Home"},
                    /*mergeStderr=*/true);
  // Wait (for the other process, not for a time) until the kernel shows the host queued on the
  // lock, then let more than the old bound of 2 s pass with the holder still stopped.
  for (int i = 0; waitersOn(sideFile) == 0; ++i) {
    ASSERT_LT(i, 60'000) << "the host never queued for the lock";
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(4000ms);
  EXPECT_EQ(waitersOn(sideFile), 1) << "the host gave up waiting";
  EXPECT_EQ(readBytes(kDomain), before) << "the host wrote while the lock was held";

  ::kill(holder.pid(), SIGCONT);
  EXPECT_EQ(holder.readLine(60s), "done");
  EXPECT_EQ(holder.wait(), 0);
  std::string output;
  while (auto line = next.readLine(60s)) output += *line + "\n";
  EXPECT_EQ(next.wait(), 0) << output;
  EXPECT_EQ(platform::readDictionary(kDomain),
            (platform::Dictionary{{"sound", false}, {"held", true}, {"whiteList1", "Home"}}));
  report("a holder stopped for 4 s: the next writer waited in the kernel's queue, then wrote");
}

}  // namespace
}  // namespace zephlo::test
