// The files code beneath the device root: reads, writes, locks, removals, listings and bundles
// through a symlinked directory stay in the root, and modules are loaded only as regular files,
// through the host's check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/DeviceRoot.h"
#include "platform/base/DirectoryListing.h"
#include "platform/base/FileLock.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::UniqueFd;
using platform::Value;

constexpr std::string_view kDir = "/var/mobile/Library/Preferences";
// Device path whose last component matches the plist that SetUp writes outside the root, so a call
// that followed the host symlink would find a readable file there instead of failing for lack of
// one.
constexpr std::string_view kFile = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

// Maps each entry below dir, by relative path, to its bytes. Directories get an empty string, so
// two snapshots are equal when the same names exist with the same contents. The iterator does not
// descend into symlinked directories, which is its default.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    if (entry.is_regular_file()) s << in.rdbuf();
    out[entry.path().lexically_relative(dir).string()] = s.str();
  }
  return out;
}

class RootContainmentTest : public TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    // A valid, non-empty dictionary, because the read case takes an empty result to mean the file
    // was not reached. Malformed bytes here could make a leaked read look contained.
    const std::string plist = platform::serializeXml(Dictionary{{"outside", Value(true)}});
    std::ofstream(outside_.path() / "com.tavrin.zephlox.plist") << plist;
    fs::create_directories(outside_.path() / "Test.bundle");
    std::ofstream(outside_.path() / "Test.bundle/Info.plist") << plist;
  }
  // The module check is set through a free function, and the last test's callbacks capture its
  // locals by reference. They have to be dropped here, before a later load could call them.
  void TearDown() override {
    platform::setModuleCheck({}, {});
    TempDeviceTest::TearDown();
  }
  // The preference directory made a symlink to the directory outside.
  void linkPreferencesOutside() {
    // Makes the parent alone: create_symlink throws if kDir exists, so this has to run before
    // anything creates the preference directory.
    fs::create_directories(hostPath(kDir).parent_path());
    fs::create_symlink(outside_.path(), hostPath(kDir));
  }
  TempDir outside_{"zephlo-outside"};
};

// The link's absolute target is taken as a path below the root, and nothing exists there in this
// test, so each operation has to fail although the host directory holds matching files.
TEST_F(RootContainmentTest, NothingReachesOutThroughASymlinkedDirectory) {
  linkPreferencesOutside();
  const auto before = snapshot(outside_.path());
  const std::string dir(kDir);
  // The lambdas capture nothing, which lets them convert to plain function pointers. They return
  // true when the operation succeeded, that is, when it got through the link.
  struct Case {
    const char* what;
    bool (*reachesOut)(const std::string& dir);
  } cases[] = {
      {"read", [](const std::string&) { return !platform::readDictionary(kFile).empty(); }},
      {"read bytes",
       [](const std::string&) { return NSData::dataWithContentsOfFile(kFile).has_value(); }},
      {"write",
       [](const std::string&) {
         return platform::writePropertyList(kFile, Dictionary{{"k", Value(1)}}).hasValue();
       }},
      {"read-modify-write",
       [](const std::string&) {
         return platform::updateDictionary(kFile,
                                           [](Dictionary& d) {
                                             d["k"] = Value(1);
                                             return true;
                                           })
             .written();
       }},
      {"lock",
       [](const std::string&) {
         return platform::FileLock::take(platform::devicePath(kFile)).hasValue();
       }},
      {"remove", [](const std::string&) { return platform::removePropertyList(kFile).hasValue(); }},
      {"exists",
       [](const std::string&) { return NSFileManager::defaultManager().fileExistsAtPath(kFile); }},
      {"list",
       [](const std::string& d) {
         return platform::listDirectory(platform::devicePath(d)).hasValue();
       }},
      {"bundle",
       [](const std::string& d) {
         return NSBundle::bundleWithPath(d + "/Test.bundle") != nullptr;
       }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.reachesOut(dir)) << c.what;
    // Compared after each case as well as at the end of the call, so an operation that reports
    // failure but still changed something outside is caught and labelled with its case.
    EXPECT_EQ(snapshot(outside_.path()), before) << c.what;
  }
}

TEST_F(RootContainmentTest, AnAbsoluteSymlinkNamesADevicePath) {
  linkPreferencesOutside();
  // relative_path drops the leading slash. Without that, joining an absolute path would discard
  // root() and give the outside directory itself. With root /tmp/dev and outside /tmp/out the
  // result is /tmp/dev/tmp/out.
  const fs::path resolved = root() / outside_.path().relative_path();
  fs::create_directories(resolved);
  const auto before = snapshot(outside_.path());
  ASSERT_TRUE(platform::updateDictionary(kFile, [](Dictionary& d) {
    d["inside"] = Value(true);
    return true;
  }));
  // The dictionary holds "inside" alone. Had the update started from the outside file, its
  // "outside" key would be here too.
  EXPECT_EQ(platform::readDictionary(kFile), Dictionary({{"inside", Value(true)}}));
  EXPECT_TRUE(fs::exists(resolved / "com.tavrin.zephlox.plist"));

  // A listing resolves an entry that is a symlink the same way.
  fs::create_symlink(outside_.path() / "Test.bundle", resolved / "Outside.bundle");
  // A relative target resolves beside the link, to the plist the update just wrote. The absolute
  // one above names a Test.bundle below the root that was not made, hence neither directory nor
  // regular file.
  fs::create_symlink("com.tavrin.zephlox.plist", resolved / "alias.plist");
  const auto listing = platform::listDirectory(hostPath(kDir));
  ASSERT_TRUE(listing);
  std::map<std::string, std::pair<bool, bool>> kinds;  // directory, regular file
  for (const auto& e : *listing) kinds[e.name] = {e.isDirectory, e.isRegularFile};
  EXPECT_EQ(kinds["Outside.bundle"], std::make_pair(false, false)) << "no such device path";
  EXPECT_EQ(kinds["alias.plist"], std::make_pair(false, true));
  EXPECT_EQ(snapshot(outside_.path()), before);
}

TEST_F(RootContainmentTest, RemovingASymlinkRemovesTheLinkNotWhatItNames) {
  fs::create_directories(hostPath(kDir));
  writeBytes(std::string(kDir) + "/target.plist", "kept");
  fs::create_symlink("target.plist", hostPath(kFile));
  EXPECT_TRUE(NSFileManager::defaultManager().removeItemAtPath(kFile));
  // is_symlink looks at the link itself, so it would still report a link whose target had been
  // deleted.
  EXPECT_FALSE(fs::is_symlink(hostPath(kFile)));
  EXPECT_EQ(readBytes(std::string(kDir) + "/target.plist"), "kept");
}

TEST_F(RootContainmentTest, AModuleThatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
  const fs::path dir = hostPath("/Library/MobileSubstrate/DynamicLibraries");
  fs::create_directories(dir / "Dir.dylib");
  // A plain read-only open of a FIFO blocks until a writer appears, and none does here, so a
  // loader that opened it that way would hang instead of failing the test.
  ASSERT_EQ(::mkfifo((dir / "Fifo.dylib").c_str(), 0644), 0);
  struct Case {
    const char* name;
    const char* error;
  } cases[] = {
      {"Fifo.dylib", "not a regular file (a FIFO)"},
      {"Dir.dylib", "not a regular file (a directory)"},
      {"Missing.dylib", "No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto loaded = platform::loadModule(dir / c.name);
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_EQ(loaded.error().message(), c.error) << c.name;
  }
}

TEST_F(RootContainmentTest, TheModuleCheckDecidesWhatLoadsAndTheRepairPutsBackWhatIsMissing) {
  const fs::path module = hostPath("/Library/Test.dylib");
  // Text that cannot load as a module. A successful load below therefore proves that the
  // descriptor handed back by the check was used, not the file at the path.
  writeBytes("/Library/Test.dylib", "no code at all");
  const fs::path good = root() / "good.dylib";
  fs::copy_file(ZEPHLO_TEST_MODULE, good);

  // The check sees the file opened for the path, and the descriptor it returns is loaded.
  struct stat seen {};
  platform::setModuleCheck([&](const fs::path& path, UniqueFd opened, const struct stat& st) {
    EXPECT_EQ(path, module);
    seen = st;
    // The check owns the descriptor it is given and may close it, as long as it returns one of its
    // own to load.
    opened.reset();
    return platform::Expected<UniqueFd>(UniqueFd(::open(good.c_str(), O_RDONLY | O_CLOEXEC)));
  });
  auto loaded = platform::loadModule(module);
  EXPECT_TRUE(loaded) << loaded.error().describe();
  // 14 bytes, the size of the text file and not of the real module, so the check was shown what
  // stands at the path.
  EXPECT_EQ(seen.st_size, static_cast<off_t>(std::strlen("no code at all")));

  // A check that refuses stops the load with its reason.
  platform::setModuleCheck([](const fs::path&, UniqueFd, const struct stat&) {
    return platform::Expected<UniqueFd>(platform::Error{{}, "not as installed"});
  });
  loaded = platform::loadModule(module);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message(), "not as installed");
  // The check names no path in its error. The loader reports the device path, without the host
  // prefix that was passed to loadModule.
  EXPECT_EQ(loaded.error().path, "/Library/Test.dylib");

  // A missing module is asked for once; what the repair puts there loads.
  fs::remove(module);
  int asked = 0;
  // With an empty check the load goes ahead unchecked, which leaves the repair callback as the
  // thing under test.
  platform::setModuleCheck({}, [&](const fs::path& path) {
    ++asked;
    fs::copy_file(good, path);
    return true;
  });
  loaded = platform::loadModule(module);
  EXPECT_TRUE(loaded) << loaded.error().describe();
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace zephlo::test
