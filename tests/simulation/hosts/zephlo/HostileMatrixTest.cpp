// Every command against every hostile root and every kind of bad file where the system reads:
// each one ends by itself with 0, 1 or 2 (under the sanitizers, a report ends it with another
// status), and nothing outside the root changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSnapshot.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Relative on purpose: joining a path that starts with a slash to the root would discard the root
// and name the real system directory.
constexpr const char* kPrefs = "var/mobile/Library/Preferences";
const char* const kSharedFiles[] = {"com.tavrin.zephlox.plist", "com.tavrin.zephloxbt.plist",
                                    "com.tavrin.zephlologx.plist"};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a command is started.
void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each shared file and device.plist made by `make`.
void everyFile(const fs::path& root, const std::function<void(const fs::path&)>& make) {
  // The parent directories may not exist yet, and `make` has to create them, as the callers below
  // do either through put or by themselves.
  for (const char* name : kSharedFiles) make(root / kPrefs / name);
  make(root / "device.plist");
}

// A way to spoil a fresh root before the commands run. `outside` is a directory beyond the root,
// for the rows that link to it.
struct HostileRoot {
  const char* what;
  std::function<void(const fs::path& root, const fs::path& outside)> make;
};

// The clean root is the baseline. In the linked rows, a command that follows the link would write
// into `outside`, where the snapshot shows it. The remaining rows aim at the readers: files that
// block, do not end, cannot be read as files or cost too much to parse.
const HostileRoot kRoots[] = {
    {"a clean root", [](const fs::path&, const fs::path&) {}},
    {"the change signal's directory linked out",
     [](const fs::path& root, const fs::path& outside) {
       fs::create_directories(root / "var/run/notify");
       fs::create_directory_symlink(outside,
                                    root / "var/run/notify/com.tavrin.zephlox.preferencechanged");
     }},
    {"the notify directory linked out",
     [](const fs::path& root, const fs::path& outside) {
       fs::create_directories(root / "var/run");
       fs::create_directory_symlink(outside, root / "var/run/notify");
     }},
    {"the preferences directory linked out",
     [](const fs::path& root, const fs::path& outside) {
       // Creates only the parent, because the last component must still be free to become the
       // link.
       fs::create_directories((root / kPrefs).parent_path());
       fs::create_directory_symlink(outside, root / kPrefs);
     }},
    {"every file a FIFO",
     [](const fs::path& root, const fs::path&) {
       // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
       // plain open would hang the command.
       everyFile(root, [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         ::mkfifo(p.c_str(), 0644);
       });
     }},
    {"every file a link to /dev/zero",
     [](const fs::path& root, const fs::path&) {
       // /dev/zero has no end, so a reader that goes on until end of file would not finish.
       everyFile(root, [](const fs::path& p) {
         fs::create_directories(p.parent_path());
         fs::create_symlink("/dev/zero", p);
       });
     }},
    {"every file a directory",
     [](const fs::path& root, const fs::path&) {
       everyFile(root, [](const fs::path& p) { fs::create_directories(p); });
     }},
    {"every file bytes of no format",
     [](const fs::path& root, const fs::path&) {
       // Starts with the mark of a binary property list and goes on with a piece of XML, so a look
       // at the first bytes alone suggests a format that the rest does not keep.
       everyFile(root,
                 [](const fs::path& p) { put(p, std::string("bplist00\xff\x01<dict>\0", 16)); });
     }},
    {"every file nested 100,000 deep",
     [](const fs::path& root, const fs::path&) {
       // Built once outside the inner lambda, which borrows it by reference; everyFile calls that
       // lambda before it returns, so the string is still alive.
       const std::string deep = hostile::nestedXml(100000);
       everyFile(root, [&](const fs::path& p) { put(p, deep); });
     }},
    {"every file a reference bomb",
     [](const fs::path& root, const fs::path&) {
       const std::string bomb = hostile::sharedReferenceBomb(39);
       everyFile(root, [&](const fs::path& p) { put(p, bomb); });
     }},
    {"every file an entity expansion",
     [](const fs::path& root, const fs::path&) {
       const std::string dtd = hostile::entityExpansion();
       everyFile(root, [&](const fs::path& p) { put(p, dtd); });
     }},
};

// Run in this order on the same root, so what one command leaves behind is there for the next. The
// watch has a count and a short timeout because it would otherwise wait for signals.
const std::vector<std::vector<std::string>> kCommands = {
    {"cc", "state"},
    {"cc", "tap"},
    {"cc", "press"},
    {"cc", "glyph"},
    {"switch", "state"},
    {"switch", "on"},
    {"switch", "alt"},
    {"activator", "fire"},
    {"activator", "title"},
    {"link"},
    {"settings", "rows", "root"},
    {"settings", "rows", "white"},
    {"settings", "rows", "bluetooth"},
    {"settings", "set", "root", "enabled", "false"},
    {"settings", "edit", "white", "whiteList1", "Home"},
    {"history", "list"},
    {"history", "delete", "0"},
    {"history", "clear"},
    {"prefs", "show"},
    {"device", "show"},
    {"device", "set", "Idiom", "pad"},
    {"watch", "--count", "1", "--timeout", "0.05"},
    {"service", "join", "Home", "--rssi", "-40"},
    {"service", "wifi-list"},
    {"service", "lock"},
    {"service", "bluetooth", "connect", "Car"},
    {"service", "leave"},
};

TEST(HostileMatrixTest, EveryCommandOnEveryHostileRootEndsWithAStatusAndTouchesNothingOutside) {
  // Under the sanitizers a report ends a command with 1 unless told otherwise, and 1 is also a
  // command's own failure: make a report end it with a status of its own.
  ::setenv("ASAN_OPTIONS", "exitcode=99", 1);
  ::setenv("UBSAN_OPTIONS", "exitcode=98:print_stacktrace=1", 1);
  for (const auto& hostile : kRoots) {
    SCOPED_TRACE(hostile.what);
    TempDir root("zephlo-matrix");
    TempDir outside("zephlo-outside");
    put(outside.path() / "precious.txt", "left alone");
    hostile.make(root.path(), outside.path());
    // Taken after the root is made and once per root. A change made by one command therefore also
    // fails the commands after it, and the first failure names the one that did it.
    const auto before = snapshot(outside.path());
    for (const auto& command : kCommands) {
      std::vector<std::string> args{"--root", root.path().string()};
      args.insert(args.end(), command.begin(), command.end());
      std::string shown;
      for (const auto& a : command) shown += a + " ";
      // The bound only turns a hang into a failure; no command waits for anything here.
      ChildProcess child(ZEPHLO_BINARY, args, /*mergeStderr=*/true);
      std::string output;
      // Fixed before the first read. The loop ends both when the output closes and when a read
      // times out, and the clock tells these apart: a child that finishes after 1 s is well before
      // the limit, one that is silent for 300 s has reached it.
      const auto giveUp = std::chrono::steady_clock::now() + 300s;
      while (auto line = child.readLine(300s)) output += *line + "\n";
      if (std::chrono::steady_clock::now() >= giveUp) {
        // Without the kill, the wait below would block on the hung child.
        child.kill(SIGKILL);
        ADD_FAILURE() << "zephlo " << shown << "hangs:\n" << output;
      }
      const int status = child.wait();
      // The sanitizer statuses set above, 99 and 98, fall outside these three, as does the end of
      // a hung command.
      EXPECT_TRUE(status == 0 || status == 1 || status == 2)
          << "zephlo " << shown << "ended with " << status << ":\n"
          << output;
      EXPECT_EQ(snapshot(outside.path()), before) << "zephlo " << shown << "changed the outside";
    }
  }
}

}  // namespace
}  // namespace zephlo::test
