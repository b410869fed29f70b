// Writes that cannot be made, by the real zephlo host: a full disk (a 64 KiB tmpfs in a mount
// namespace of its own), a read-only directory (as an unprivileged user, since root passes every
// permission check), and a file that could not be read or a lock that could not be had. The old
// file stays as it was, no temporary file is left, the host says what failed, and the change
// signal is posted all the same.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/base/AtomicFile.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

constexpr const char* kPrefs = "var/mobile/Library/Preferences";
constexpr const char* kDomainFile = "com.tavrin.zephlox.plist";
constexpr uid_t kNobody = 65534;

// The effect line of the host's --json output that reports the write.
nlohmann::json writeEffect(const std::string& out) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("effect", "") == "file-written") return j;
  }
  return nullptr;
}

std::vector<std::string> temporariesIn(const std::string& listing) {
  std::vector<std::string> out;
  std::istringstream lines(listing);
  std::string name;
  while (std::getline(lines, name)) {
    if (name.find(".tmp-") != std::string::npos) out.push_back(name);
  }
  return out;
}

class FailingDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = root_.path() / kPrefs;
    std::filesystem::create_directories(prefs_);
  }
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  // Runs a shell script with root's path, the Preferences directory, a results directory and the
  // host as $1..$4.
  CommandResult script(const std::vector<std::string>& wrapper, const std::string& body) {
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {"/bin/sh", "-c", body, "sh", root_.path().string(), prefs_.string(),
                             results_.path().string(), ZEPHLO_BINARY});
    return runCommand(args.front(), {args.begin() + 1, args.end()});
  }
  std::string result(const char* name) { return bytesOf(results_.path() / name); }

  // Empty when setpriv can run the host as nobody, else why not.
  std::string whyNobodyCannotRun() {
    if (::geteuid() != 0) return "becoming another user needs root";
    auto probe = runCommand("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 ZEPHLO_BINARY, "--help"});
    return probe.status == 0 ? "" : "setpriv can't run the host as nobody: " + probe.err;
  }
  // Gives the whole device root to nobody.
  void handToNobody() {
    for (const auto& p : std::filesystem::recursive_directory_iterator(root_.path())) {
      ASSERT_EQ(::lchown(p.path().c_str(), kNobody, kNobody), 0) << p.path();
    }
    ASSERT_EQ(::chown(root_.path().c_str(), kNobody, kNobody), 0);
  }
  CommandResult zephloAsNobody(std::vector<std::string> args) {
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", ZEPHLO_BINARY,
                               "--root", root_.path().string()});
    return runCommand("/usr/bin/setpriv", args);
  }

  TempDir root_;
  TempDir results_{"zephlo-results"};
  std::filesystem::path prefs_;
};

TEST_F(FailingDiskTest, AFullDiskKeepsTheOldFileAndTheHostSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto probe = runCommand("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/true"});
  if (probe.status != 0) GTEST_SKIP() << "unshare -m is not allowed here: " << probe.err;
  ASSERT_EQ(zephlo({"prefs", "show"}).status, 0) << "the device is installed outside the tmpfs";

  // Inside its own mount namespace: the Preferences directory becomes a 64 KiB tmpfs holding a
  // written file, is filled up, and then the host writes once more.
  auto r = script({"/usr/bin/unshare", "-m", "--propagation", "private"}, R"(
    set -e
    mount -t tmpfs -o size=64k,mode=0755 zephlo-full "$2"
    "$4" --root "$1" settings set root sound false >/dev/null
    cp "$2/com.tavrin.zephlox.plist" "$3/before.plist"
    dd if=/dev/zero of="$2/filler" bs=4096 2>/dev/null || true
    set +e
    "$4" --root "$1" --json settings set root enabled false >"$3/out" 2>"$3/err"
    echo $? >"$3/status"
    cp "$2/com.tavrin.zephlox.plist" "$3/after.plist"
    ls -a "$2" >"$3/listing"
  )");
  ASSERT_EQ(r.status, 0) << r.err;

  report("full disk: host exit " + result("status").substr(0, 1) + ", " +
         writeEffect(result("out")).dump());
  EXPECT_EQ(result("status"), "1\n") << "a failed write is the command's failure";
  EXPECT_NE(result("err").find("could not write /var/mobile/Library/Preferences/"
                               "com.tavrin.zephlox.plist: No space left on device"),
            std::string::npos)
      << result("err");
  const auto effect = writeEffect(result("out"));
  ASSERT_FALSE(effect.is_null()) << result("out") << result("err");
  EXPECT_EQ(effect["ok"], false);
  EXPECT_EQ(effect["error"], "No space left on device");
  EXPECT_NE(result("out").find(R"({"key":"enabled","value":true})"), std::string::npos)
      << "the pane shows what the file holds: still the default\n"
      << result("out");
  EXPECT_FALSE(result("before.plist").empty());
  EXPECT_EQ(result("after.plist"), result("before.plist"));
  EXPECT_EQ(temporariesIn(result("listing")), std::vector<std::string>{});
}

TEST_F(FailingDiskTest, AReadOnlyDirectoryKeepsTheOldFileAndTheHostSaysSo) {
  if (auto why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;

  ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  const auto file = prefs_ / kDomainFile;
  const std::string before = bytesOf(file);
  ASSERT_FALSE(before.empty());
  handToNobody();
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(prefs_.c_str(), 0555), 0);

  auto r = zephloAsNobody({"--json", "settings", "set", "root", "enabled", "false"});
  const auto effect = writeEffect(r.out);
  report("read-only directory: host exit " + std::to_string(r.status) + ", " + effect.dump());
  EXPECT_EQ(r.status, 1) << "a failed write is the command's failure";
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  ASSERT_FALSE(effect.is_null()) << r.out << r.err;
  EXPECT_EQ(effect["ok"], false);
  EXPECT_EQ(effect["error"], "Permission denied");
  EXPECT_EQ(bytesOf(file), before);
  for (const auto& e : std::filesystem::directory_iterator(prefs_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

// The file's own mode does not stop a write: like the platform's atomic write, it replaces the
// file, which only the directory's permission governs, and the new file keeps the old mode.
TEST_F(FailingDiskTest, AReadOnlyFileInAWritableDirectoryIsReplacedAndStaysReadOnly) {
  if (auto why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;

  ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  const auto file = prefs_ / kDomainFile;
  handToNobody();
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);

  auto r = zephloAsNobody({"--json", "settings", "set", "root", "enabled", "false"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(writeEffect(r.out)["ok"], true) << r.out;
  EXPECT_EQ(platform::readPropertyListFile(file),
            platform::Value(platform::Dictionary{{"sound", platform::Value(false)},
                                                 {"enabled", platform::Value(false)}}));
  EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0444));
  for (const auto& e : std::filesystem::directory_iterator(prefs_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

// What tells a file apart from its replacement: its inode, size and modification time, and its
// bytes unless it is huge (the sparse file of the size row).
std::string fingerprint(const std::filesystem::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  std::string f = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  if (st.st_size < (std::int64_t{256} << 20)) f += ":" + bytesOf(p);
  return f;
}

// Reads that fail are not an empty file, and a lock that can't be had is not a reason to write
// without it: each case leaves the domain as it was, exits 1 with the reason, and still posts.
TEST_F(FailingDiskTest, AFileThatCannotBeReadOrLockedIsLeftAsItWas) {
  const auto file = prefs_ / kDomainFile;
  const auto lockFile = prefs_ / ".com.tavrin.zephlox.plist.lock";
  const std::string nobody = whyNobodyCannotRun();
  // The script's shell runs as the writer, and writes its results here.
  std::filesystem::permissions(results_.path(), std::filesystem::perms::all);
  std::unique_ptr<ChildProcess> holder;
  struct Case {
    const char* what;
    bool asNobody;
    std::string shellPrefix;  // before the host's command line
    std::function<void()> setUp;
    const char* reason;
  };
  const Case cases[] = {
      {"unreadable by the writer", true, "",
       [&] {
         handToNobody();
         ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
       },
       "cannot read the file: Permission denied; left as it was"},
      {"memory runs out while parsing", false, "ulimit -v 131072;",
       [&] {
         // 64 MiB of XML that reads into 48 MiB more: the parse, not the read, runs out. The
         // comment takes the file out of the form this system writes, which is read with less
         // memory, so that the general reader's tree is what runs out.
         platform::Dictionary big{
             {"sound", platform::Value(true)},
             {"blob", platform::Value(platform::Data{std::string(48 << 20, 'z')})}};
         std::string xml = platform::serializeXml(platform::Value(big));
         xml.insert(xml.find("<dict>"), "<!-- another writer -->\n");
         std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
       },
       "cannot read the file: out of memory; left as it was"},
      {"too large to read", false, "",
       [&] {
         ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(platform::kMaxReadFileSize) + 1), 0);
       },
       "cannot read the file: larger than 128 MiB; left as it was"},
      {"the lock held past the bound", false, "ZEPHLO_LOCK_TIMEOUT=0.5",
       [&] {
         holder = std::make_unique<ChildProcess>(std::vector<std::string>{
             "hold-lock", root_.path().string(),
             "/var/mobile/Library/Preferences/" + std::string(kDomainFile)});
         ASSERT_EQ(holder->readLine(), "locked");
       },
       "is still held after 0.5 s by process "},
      {"the lock file a symbolic link", false, "",
       [&] {
         std::filesystem::remove(lockFile);
         std::filesystem::create_symlink(results_.path() / "elsewhere", lockFile);
       },
       "cannot open the lock file .com.tavrin.zephlox.plist.lock: it is a symbolic link"},
      {"the lock file unreadable", true, "",
       [&] {
         handToNobody();
         ASSERT_EQ(::chown(lockFile.c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
       },
       "cannot open the lock file .com.tavrin.zephlox.plist.lock: Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && !nobody.empty()) {
      report(std::string(c.what) + ": skipped, " + nobody);
      continue;
    }
    std::filesystem::remove_all(root_.path());
    std::filesystem::create_directories(prefs_);
    ASSERT_EQ(zephlo({"settings", "set", "root", "enabled", "false"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(c.setUp());
    const std::string before = fingerprint(file);

    // The signal is observed by the writer's own user, whose socket it can reach.
    std::vector<std::string> watch{
        "--root", root_.path().string(), "watch", "--count",
        "1",      "--timeout",           "300",   "com.tavrin.zephlox.preferencechanged"};
    if (c.asNobody) {
      watch.insert(watch.begin(),
                   {"--reuid=65534", "--regid=65534", "--clear-groups", ZEPHLO_BINARY});
    }
    ChildProcess watcher(c.asNobody ? "/usr/bin/setpriv" : ZEPHLO_BINARY, watch, true);
    auto listening = watcher.readLine(std::chrono::seconds(60));
    ASSERT_TRUE(listening && listening->find("watching") != std::string::npos) << *listening;

    std::vector<std::string> wrapper;
    if (c.asNobody)
      wrapper = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    auto r =
        script(wrapper, c.shellPrefix +
                            R"( "$4" --root "$1" settings set root sound false >"$3/out" 2>"$3/err"
      echo $? >"$3/status")");
    ASSERT_EQ(r.status, 0) << r.err;
    report(std::string(c.what) + ": exit " + result("status").substr(0, 1) + ", " + result("err"));
    EXPECT_EQ(result("status"), "1\n");
    EXPECT_NE(result("err").find(c.reason), std::string::npos) << result("err");
    EXPECT_NE(result("out").find("write failed"), std::string::npos) << result("out");
    EXPECT_EQ(fingerprint(file), before) << "the file was replaced";
    auto signal = watcher.readLine(std::chrono::seconds(300));
    EXPECT_TRUE(signal && signal->find("com.tavrin.zephlox.preferencechanged") != std::string::npos)
        << "the change signal follows a failed write too";
    for (const auto& e : std::filesystem::directory_iterator(prefs_)) {
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
    holder.reset();  // the row's holder kept the lock until now
  }
}

// Removals: a file that is not there is nothing to remove (exit 0, no failure said); one that
// cannot be removed fails the command with the reason, in its effect line and on standard error.
TEST_F(FailingDiskTest, ARemovalThatFailsFailsTheCommandAndAMissingFileIsNoFailure) {
  const std::vector<std::string> reset{"settings",       "tap",      "root",
                                       "Reset Settings", "--choose", "OK"};
  const std::vector<std::string> clear{"history", "clear", "--choose", "OK"};
  for (const auto& command : {reset, clear}) {
    SCOPED_TRACE(command[0]);
    std::filesystem::remove_all(root_.path());
    auto fresh = zephlo([&] {
      auto a = command;
      a.insert(a.begin(), "--json");
      return a;
    }());
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out.find("failed"), std::string::npos) << fresh.out;
    EXPECT_NE(fresh.out.find(R"({"effect":"file-removed","missing":true,"ok":true,"path":)"),
              std::string::npos)
        << fresh.out;
    EXPECT_NE(zephlo(command).out.find("nothing to remove  /var/mobile/Library/Preferences/"),
              std::string::npos);
  }

  struct Case {
    const char* what;
    std::vector<std::string> command;
    std::string file;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"Reset: a non-empty directory at the path", reset, kDomainFile,
       [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); },
       "Directory not empty"},
      {"Reset: the lock a symbolic link", reset, kDomainFile,
       [&](const std::filesystem::path& p) {
         std::ofstream(p) << "x";
         std::filesystem::create_symlink(results_.path() / "elsewhere",
                                         p.parent_path() / ("." + p.filename().string() + ".lock"));
       },
       "it is a symbolic link"},
      {"history clear: a non-empty directory at the path", clear, "com.tavrin.zephlologx.plist",
       [](const std::filesystem::path& p) { std::filesystem::create_directories(p / "inside"); },
       "Directory not empty"},
      {"history clear: the lock a symbolic link", clear, "com.tavrin.zephlologx.plist",
       [&](const std::filesystem::path& p) {
         std::ofstream(p) << "x";
         std::filesystem::create_symlink(results_.path() / "elsewhere",
                                         p.parent_path() / ("." + p.filename().string() + ".lock"));
       },
       "it is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_.path());
    std::filesystem::create_directories(prefs_);
    c.make(prefs_ / c.file);
    auto r = zephlo(c.command);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("remove failed  /var/mobile/Library/Preferences/" + c.file),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("could not remove /var/mobile/Library/Preferences/" + c.file + ": "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }

  if (auto why = whyNobodyCannotRun(); !why.empty()) {
    report("removal without permission: skipped, " + why);
    return;
  }
  std::filesystem::remove_all(root_.path());
  ASSERT_EQ(zephlo({"settings", "set", "root", "sound", "false"}).status, 0);
  handToNobody();
  ASSERT_EQ(::chown(prefs_.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(prefs_.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((prefs_ / ".com.tavrin.zephlox.plist.lock").c_str(), 0666), 0);
  auto r = zephloAsNobody(reset);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("could not remove /var/mobile/Library/Preferences/com.tavrin.zephlox.plist: "
                       "Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::filesystem::exists(prefs_ / kDomainFile));
}

// A post whose calls fail (here the name's directory, which the poster may not list) is said in
// its effect line and fails the command, which still does the rest of its work: the file is
// written. Each of the commands that post.
TEST_F(FailingDiskTest, APostThatFailsFailsTheCommandAfterItsWork) {
  if (auto why = whyNobodyCannotRun(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    std::vector<std::string> command;
    const char* signal;
    const char* written;  // the file the command writes, or null
  };
  const Case cases[] = {
      {{"settings", "set", "root", "sound", "false"},
       "com.tavrin.zephlox.preferencechanged",
       kDomainFile},
      {{"settings", "edit", "white", "whiteList1", "Home"},
       "com.tavrin.zephlox.preferencechanged",
       kDomainFile},
      {{"settings", "set", "bluetooth", "Kitchen Speaker", "true"},
       "com.tavrin.zephlox.bt",
       "com.tavrin.zephloxbt.plist"},
      {{"settings", "tap", "root", "Reset Settings", "--choose", "OK"},
       "com.tavrin.zephlox.preferencechanged",
       nullptr},
      {{"cc", "tap"}, "com.tavrin.zephlox.preferencechanged", kDomainFile},
      {{"switch", "on"}, "com.tavrin.zephlox.preferencechanged", kDomainFile},
      {{"activator", "fire"}, "com.tavrin.zephlox.activator-on", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.command[1]);
    std::filesystem::remove_all(root_.path());
    ASSERT_EQ(zephlo({"device", "bluetooth", "add", "Kitchen Speaker"}).status, 0);
    std::filesystem::create_directories(prefs_);
    const auto notify = root_.path() / "var/run/notify";
    std::filesystem::create_directories(notify);
    handToNobody();
    // The name's directory, root's and closed to others.
    ASSERT_TRUE(std::filesystem::create_directory(notify / c.signal));
    ASSERT_EQ(::chmod((notify / c.signal).c_str(), 0700), 0);

    auto args = c.command;
    args.insert(args.begin(), "--json");
    auto r = zephloAsNobody(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(std::string(R"({"effect":"signal-posted","error":"cannot list )")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(std::string(R"(","name":")") + c.signal + R"(","ok":false})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(std::string("could not post ") + c.signal + ": cannot list "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    if (c.written) {
      EXPECT_NE(r.out.find(std::string(R"({"effect":"file-written","ok":true,"path":)")),
                std::string::npos)
          << "the rest of the command is done\n"
          << r.out;
    }
  }
}

// A history delete on a disk without inodes left says the write's reason, not that the line
// could not be told.
TEST_F(FailingDiskTest, AHistoryDeleteOnADiskWithoutInodesSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  auto probe = runCommand("/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/true"});
  if (probe.status != 0) GTEST_SKIP() << "unshare -m is not allowed here: " << probe.err;
  ASSERT_EQ(zephlo({"prefs", "show"}).status, 0) << "the device is installed outside the tmpfs";
  auto r = script({"/usr/bin/unshare", "-m", "--propagation", "private"}, R"(
    mount -t tmpfs -o size=1m,nr_inodes=8,mode=0755 zephlo-inodes "$2"
    "$4" --root "$1" service join Home >/dev/null
    rm -f "$2"/.*.lock
    i=0; while touch "$2/filler$i" 2>/dev/null; do i=$((i+1)); done
    "$4" --root "$1" history delete 0 >"$3/out" 2>"$3/err"
    echo $? >"$3/status"
  )");
  ASSERT_EQ(r.status, 0) << r.err;
  report("history delete without inodes: exit " + result("status").substr(0, 1) + ", " +
         result("err"));
  EXPECT_EQ(result("status"), "1\n");
  EXPECT_NE(result("err").find("No space left on device"), std::string::npos) << result("err");
  EXPECT_EQ(result("out").find("could not be told for sure"), std::string::npos) << result("out");
}

}  // namespace
}  // namespace zephlo::test
