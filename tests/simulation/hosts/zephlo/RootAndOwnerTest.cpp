// The device root as a person may name it, and the files in it as another user may own them: a
// root longer than the kernel takes in one path works for every command, a root with control
// characters in its name is shown escaped, and a write keeps the owner of the file it replaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;
using platform::UniqueFd;

constexpr const char* kDomain = "var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

CommandResult zephlo(const std::string& root, std::vector<std::string> args) {
  args.insert(args.begin(), {"--root", root});
  return runCommand(ZEPHLO_BINARY, args);
}

// A root whose path is longer than PATH_MAX: directories made one inside the other through
// descriptors, as no single path could name the deepest. The tree is cut in two before it goes,
// so that each half has a path short enough to remove.
class LongRoot {
 public:
  LongRoot() {
    const std::string name(200, 'd');
    UniqueFd at(::open(base_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    path_ = base_.path().string();
    for (int level = 0; path_.size() <= PATH_MAX + 200; ++level) {
      if (::mkdirat(at.get(), name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat");
      UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next) throw std::runtime_error("openat");
      at = std::move(next);
      path_ += "/" + name;
      if (level == 10) half_ = UniqueFd(::dup(at.get()));
    }
  }
  ~LongRoot() {
    // The lower half moves up beside the upper one: both are then short enough to remove.
    UniqueFd base(::open(base_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ::renameat(half_.get(), std::string(200, 'd').c_str(), base.get(), "lower");
  }
  const std::string& path() const { return path_; }

 private:
  TempDir base_{"zephlo-long"};
  UniqueFd half_;
  std::string path_;
};

TEST(RootAndOwnerTest, ARootLongerThanAPathTheKernelTakesWorksForEveryCommand) {
  LongRoot root;
  ASSERT_GT(root.path().size(), static_cast<size_t>(PATH_MAX));
  auto set = zephlo(root.path(), {"settings", "set", "root", "sound", "false"});
  ASSERT_EQ(set.status, 0) << set.err;
  // prefs show reads the file as the writer found it, not as a stat of its host path sees it.
  auto shown = zephlo(root.path(), {"prefs", "show"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string domainLine = shown.out.substr(0, shown.out.find('\n'));
  EXPECT_EQ(domainLine.find("missing"), std::string::npos) << domainLine;
  EXPECT_NE(shown.out.find("sound          boolean  false                    stored"),
            std::string::npos)
      << shown.out;
  // The other readers and writers, and a signal between two processes on the root.
  for (std::vector<std::string> args : {std::vector<std::string>{"cc", "tap"},
                                        {"switch", "on"},
                                        {"service", "join", "Home"},
                                        {"history", "list"},
                                        {"device", "set", "Language", "de"},
                                        {"settings", "rows", "root"}}) {
    auto r = zephlo(root.path(), args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  EXPECT_NE(zephlo(root.path(), {"history", "list"}).out.find("Home"), std::string::npos);
  ChildProcess watch(ZEPHLO_BINARY, {"--root", root.path(), "watch", "--count", "1"}, true);
  const auto ready = watch.readLine();
  ASSERT_TRUE(ready && ready->find("watching 4 signals") != std::string::npos)
      << ready.value_or("(nothing)");
  ASSERT_EQ(zephlo(root.path(), {"cc", "tap"}).status, 0);
  const auto signal = watch.readLine();
  EXPECT_TRUE(signal && signal->find("com.tavrin.zephlox.preferencechanged") != std::string::npos)
      << signal.value_or("(nothing)");
  EXPECT_EQ(watch.wait(), 0);
}

TEST(RootAndOwnerTest, ARootWithControlCharactersIsShownEscaped) {
  TempDir base("zephlo-shown");
  const std::string root = (base.path() / "dev\x1b[2Jice").string();
  const std::string escaped = (base.path() / "dev\\x1b[2Jice").string();
  // A status line: the root that watch observes.
  auto watched = zephlo(root, {"watch", "--timeout", "0.01"});
  EXPECT_EQ(watched.status, 0) << watched.err;
  EXPECT_NE(watched.err.find("watching 4 signals on " + escaped), std::string::npos) << watched.err;
  EXPECT_EQ(watched.err.find('\x1b'), std::string::npos) << watched.err;
  // An error naming it: the root is a file.
  const std::string file = (base.path() / "fi\x1b]0;le").string();
  std::ofstream(file) << "not a directory";
  auto refused = zephlo(file, {"cc", "state"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("fi\\x1b]0;le is not a directory"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
}

TEST(RootAndOwnerTest, AWriteByRootKeepsTheOwnerGroupAndModeOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir root("zephlo-owner");
  ASSERT_EQ(zephlo(root.path().string(), {"settings", "set", "root", "sound", "true"}).status, 0);
  const fs::path domain = root.path() / kDomain;
  // The device's mobile user owns its preference files; here, nobody:nogroup.
  ASSERT_EQ(::chown(domain.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(domain.c_str(), 0640), 0);
  auto r = zephlo(root.path().string(), {"settings", "set", "root", "sound", "false"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(domain.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(bytesOf(domain).find("<false/>"), std::string::npos) << bytesOf(domain);
}

// A writer that may not give the file back (not root) writes it all the same, as its own: it
// could replace the file anyway, the directory being its.
TEST(RootAndOwnerTest, AWriterThatMayNotKeepTheOwnerStillWrites) {
  if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
  const std::string setpriv = "/usr/bin/setpriv";
  const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                             ZEPHLO_BINARY};
  std::vector<std::string> probe = asNobody;
  probe.push_back("--help");
  if (auto r = runCommand(setpriv, probe); r.status != 0)
    GTEST_SKIP() << "setpriv can't run the host as nobody: " << r.err;
  TempDir root("zephlo-owner");
  ASSERT_EQ(zephlo(root.path().string(), {"settings", "set", "root", "sound", "true"}).status, 0);
  const fs::path domain = root.path() / kDomain;
  // Everything nobody's but the file itself, which stays root's.
  for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
    if (entry.path() != domain) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
  }
  ASSERT_EQ(::chown(root.path().c_str(), 65534, 65534), 0);
  std::vector<std::string> args = asNobody;
  args.insert(args.end(),
              {"--root", root.path().string(), "settings", "set", "root", "sound", "false"});
  auto r = runCommand(setpriv, args);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(domain.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_NE(bytesOf(domain).find("<false/>"), std::string::npos) << bytesOf(domain);
}

}  // namespace
}  // namespace zephlo::test
