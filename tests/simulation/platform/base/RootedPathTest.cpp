// Paths under the device root never lead out of it, whatever symlinks the root holds: by the
// kernel's resolution and by the user-space walk that stands in for it on older kernels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/DeviceRoot.h"
#include "platform/base/RootedPath.h"
#include "tests/support/TempDevice.h"

namespace fs = std::filesystem;
using platform::UniqueFd;
using zephlo::test::TempDeviceTest;
using zephlo::test::TempDir;

namespace {

// Reads from the current offset to the end of the file, 256 bytes at a time. A read error ends the
// loop like end of file does, and the descriptor stays open for its owner.
std::string contentsOf(int fd) {
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  return out;
}

void put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Each TEST_P runs twice: the parameter is true for the user-space walk and false for the kernel's
// resolution, and both must give the same results.
class RootedPathTest : public TempDeviceTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    put(outside_.path() / "secret", "outside");
    // The same name exists inside and outside with different text, so the contents read back tell
    // which of the two was opened.
    put(root() / "secret", "inside");
    put(root() / "etc/name", "inside etc");
  }
  // Opens a path below the root by the resolution under test.
  platform::Expected<UniqueFd> open(const std::string& relative, int flags, mode_t mode = 0) {
    // O_PATH yields a descriptor that serves as the starting directory and cannot be read itself.
    // It closes when this helper returns; the opened file's descriptor does not depend on it.
    UniqueFd rootFd(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (GetParam()) return platform::detail::openBeneathByWalk(rootFd.get(), relative, flags, mode);
    return platform::detail::openBeneathByKernel(rootFd.get(), relative, flags, mode);
  }
  TempDir outside_{"zephlo-outside"};
};

TEST_P(RootedPathTest, SymlinksAndDotsResolveInsideTheRoot) {
  fs::create_symlink(outside_.path() / "secret", root() / "absolute");
  // Climbs by more levels than the link is deep. At the root ".." stays at the root, so the target
  // comes out as <root>/secret.
  fs::create_symlink("../../../../../../../secret", root() / "climbing");
  fs::create_symlink(outside_.path(), root() / "linkedDir");
  fs::create_symlink("/etc", root() / "deviceEtc");
  struct Case {
    const char* path;
    const char* expected;  // nullptr: fails to open
  } cases[] = {
      {"secret", "inside"},
      {"../../../secret", "inside"},
      {"climbing", "inside"},
      {"deviceEtc/name", "inside etc"},
      // An absolute target names a device path: <root>/<outside dir>/secret does not exist.
      {"absolute", nullptr},
      {"linkedDir/secret", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto fd = open(c.path, O_RDONLY);
    if (!c.expected) {
      EXPECT_FALSE(fd);
      continue;
    }
    ASSERT_TRUE(fd) << fd.error().describe();
    EXPECT_EQ(contentsOf(fd->get()), c.expected);
  }
}

TEST_P(RootedPathTest, CreatingThroughASymlinkCreatesInsideTheRoot) {
  // O_CREAT makes the last component and no directories, so the target's parent has to exist below
  // the root for the open to succeed.
  fs::create_directories(root() / outside_.path().relative_path());
  fs::create_symlink(outside_.path() / "made", root() / "dangling");
  auto fd = open("dangling", O_WRONLY | O_CREAT, 0644);
  ASSERT_TRUE(fd) << fd.error().describe();
  EXPECT_TRUE(fs::exists(root() / outside_.path().relative_path() / "made"));
  EXPECT_FALSE(fs::exists(outside_.path() / "made"));
}

TEST_P(RootedPathTest, NoFollowRefusesASymlinkAsTheLastComponent) {
  // The target exists inside the root and would open normally, so the refusal can come from
  // O_NOFOLLOW alone.
  fs::create_symlink("secret", root() / "link");
  const auto fd = open("link", O_RDONLY | O_NOFOLLOW);
  ASSERT_FALSE(fd);
  EXPECT_EQ(fd.error().code, ELOOP);
  EXPECT_EQ(fd.error().kind, platform::ErrorKind::System);
  EXPECT_EQ(fd.error().path, "link");
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, RootedPathTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Walk" : "Kernel"; });

TEST_F(TempDeviceTest, MissingDirectoriesAreMadeInsideTheRootEvenThroughASymlink) {
  TempDir outside("zephlo-outside");
  fs::create_directories(root() / "var/mobile/Library");
  // The directory the link leads to exists below the root, which leaves "deep" as the one
  // component to be made. It has to appear there and not in the host directory of the same path.
  fs::create_directories(root() / outside.path().relative_path());
  fs::create_symlink(outside.path(), root() / "var/mobile/Library/Preferences");
  auto parent = platform::openParentUnderRoot(
      platform::devicePath("/var/mobile/Library/Preferences/deep/file.plist"), true);
  ASSERT_TRUE(parent) << parent.error().describe();
  EXPECT_EQ(parent->name, "file.plist");
  EXPECT_TRUE(fs::is_directory(root() / outside.path().relative_path() / "deep"));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST_F(TempDeviceTest, AFileOutsideTheRootIsOpenedAsItStands) {
  TempDir outside("zephlo-outside");
  // The path is not below the device root, so it is opened directly instead of being looked up as
  // <root>/<path>.
  put(outside.path() / "test-file", "chosen");
  auto fd = platform::openUnderRoot(outside.path() / "test-file", O_RDONLY);
  ASSERT_TRUE(fd);
  EXPECT_EQ(contentsOf(fd->get()), "chosen");
}

}  // namespace
