// The zephlo host on a device root laid out to trip it: symlinked directories that point out of
// the root, installed modules changed behind the installer's back, FIFOs where code should be,
// and a new build over an old one. Nothing outside the root changes and no command hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/UniqueFd.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBinary = ZEPHLO_BINARY;
// The reference copy of the deliverables. Tests compare what lands in a root with these bytes, and
// the new-build test copies the tree along with the .manifest file beside it.
const fs::path kStaged = ZEPHLO_STAGED_DEVICE;

// Both paths are relative so that they can be joined to a device root as well as to kStaged. With
// a leading slash, the join would drop its left side and name the real system path.
constexpr const char* kTileModule = "Library/ControlCenter/Bundles/ZephloCC.bundle/ZephloCC";
constexpr const char* kLibraries = "Library/MobileSubstrate/DynamicLibraries";

// Creates missing parents and replaces the whole content. The stream is a temporary, so the file
// is closed when the statement ends and the next command sees all of it.
void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below a directory, with its bytes (a symlink as its target), to tell that nothing
// there changed.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Keys are relative to the directory, so that two snapshots compare by content and not by
    // where the tree lies.
    const auto rel = entry.path().lexically_relative(dir).string();
    // The link test has to come first: is_regular_file follows links, so a link to a file would
    // otherwise be recorded as that file's bytes.
    if (entry.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      out[rel] = bytesOf(entry.path());
    } else {
      out[rel] = "(directory)";
    }
  }
  return out;
}

// Each test gets its own fixture and so its own outside directory. The cases within a test share
// that directory but each makes a new device root, so nothing installed or written by one case can
// satisfy the checks of the next.
class HostileRootTest : public ::testing::Test {
 protected:
  // Runs one command to its end against the given root. The binary can be replaced so that a test
  // can run a copied build.
  CommandResult zephlo(const TempDir& root, std::vector<std::string> args,
                       const fs::path& binary = kBinary) {
    args.insert(args.begin(), {"--root", root.path().string()});
    return runCommand(binary, args);
  }

  // A command that must end on its own: its output (standard error merged in) and exit status.
  // The bound is only there so that a hang fails the test instead of stalling the run.
  CommandResult zephloThatEnds(const TempDir& root, std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root.path().string()});
    ChildProcess child(kBinary, args, true);
    CommandResult result;
    // Taken before the first read, so a read that waits its full 120 seconds ends at or after this
    // point. That is how a timeout is told from the end of the output, since the loop stops on a
    // missing line in both cases: last line at 50 s, then silence, gives up at 170 s, past the
    // limit of 120 s.
    const auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (auto line = child.readLine(120s)) result.out += *line + "\n";
    if (std::chrono::steady_clock::now() >= giveUp) {
      // The kill comes before the wait below, which would otherwise wait on the hung process.
      child.kill(SIGKILL);
      // With --root and its path inserted in front, index 2 is the first word of the command.
      ADD_FAILURE() << "zephlo " << args[2] << " hangs; it printed:\n" << result.out;
    }
    result.status = child.wait();
    return result;
  }

  // A root with the deliverables installed by a first command.
  void install(const TempDir& root) { ASSERT_EQ(zephlo(root, {"cc", "state"}).status, 0); }

  TempDir outside_{"zephlo-outside"};
};

TEST_F(HostileRootTest, ASymlinkedPreferencesDirectoryNeverLeadsAWriteOutOfTheRoot) {
  // The outside path without its leading slash. Joined to a root, it is the place the link's
  // target names when that root is taken as /: for /tmp/o it is <root>/tmp/o.
  const fs::path outsideRel = outside_.path().relative_path();
  struct Case {
    const char* what;
    std::string target;   // of var/mobile/Library/Preferences
    bool resolvesInside;  // whether the target's place in the root is a directory
  } cases[] = {
      {"absolute, its place in the root missing", outside_.path().string(), false},
      {"absolute, its place in the root made", outside_.path().string(), true},
      {"relative, climbing past the root", "../../../../../../../.." + outside_.path().string(),
       true},
  };
  // Both commands end in a write of com.tavrin.zephlox.plist, the file the checks below look for.
  const std::vector<std::vector<std::string>> commands = {
      {"settings", "set", "root", "sound", "false"},
      {"cc", "tap"},
  };
  // It has the very name the commands write, so a write that followed the link on the real file
  // system would replace these bytes and show in the snapshot.
  put(outside_.path() / "com.tavrin.zephlox.plist", "outside");
  const auto before = snapshot(outside_.path());
  for (const auto& c : cases) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(c.what) + ": " + command[0] + " " + command[1]);
      TempDir root;
      fs::create_directories(root.path() / "var/mobile/Library");
      fs::create_symlink(c.target, root.path() / "var/mobile/Library/Preferences");
      // The same place serves the climbing link. It lies three directories below the root, so
      // three steps up reach the root, and the further ones must stay there as they do at /.
      if (c.resolvesInside) fs::create_directories(root.path() / outsideRel);

      auto r = zephlo(root, command);
      EXPECT_EQ(snapshot(outside_.path()), before) << "written outside the root";
      const fs::path inside = root.path() / outsideRel / "com.tavrin.zephlox.plist";
      if (c.resolvesInside) {
        EXPECT_EQ(r.status, 0) << r.err;
        // The test made only the directory, so a property list found here can only come from the
        // command.
        EXPECT_NE(bytesOf(inside).find("<key>"), std::string::npos) << "the write lands inside";
      } else {
        EXPECT_EQ(r.status, 1);
        // The message gives the path as the device sees it, without the host path of the root.
        EXPECT_NE(r.err.find("could not write "
                             "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist"),
                  std::string::npos)
            << r.err;
        // The failed write must not have made the missing target directory on its way either.
        EXPECT_FALSE(fs::exists(root.path() / outsideRel));
      }
    }
  }
}

TEST_F(HostileRootTest, ASymlinkedBundleDirectoryIsReplacedNeverWrittenThrough) {
  // Both decoys carry names found in the real bundle, so an install through the link would
  // overwrite them.
  put(outside_.path() / "Info.plist", "not the switch's");
  put(outside_.path() / "ZephloSwitch", "not code");
  const auto before = snapshot(outside_.path());
  const fs::path bundle = "Library/Switches/ZephloSwitch.bundle";
  for (bool installedFirst : {false, true}) {
    SCOPED_TRACE(installedFirst ? "after an install" : "before the first install");
    TempDir root;
    if (installedFirst) {
      install(root);
      // The installed bundle has to go first, because a symlink cannot be created over an existing
      // name.
      fs::remove_all(root.path() / bundle);
    }
    fs::create_directories(root.path() / bundle.parent_path());
    fs::create_symlink(outside_.path(), root.path() / bundle);

    auto r = zephlo(root, {"switch", "state"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(outside_.path()), before);
    // Checked apart from the bytes, since reading the file below would follow a link that was
    // still there.
    EXPECT_FALSE(fs::is_symlink(root.path() / bundle));
    EXPECT_EQ(bytesOf(root.path() / bundle / "ZephloSwitch"),
              bytesOf(kStaged / bundle / "ZephloSwitch"));
  }
}

TEST_F(HostileRootTest, AModuleChangedSinceItsInstallIsReinstalledBeforeItLoads) {
  const std::string staged = bytesOf(kStaged / kTileModule);
  // Exactly as long as the real module, so that its size does not give it away.
  put(outside_.path() / "evil", std::string(staged.size(), 'x'));
  // Each keeps the size and the modification time, which an installer comparing those trusts.
  struct Case {
    const char* what;
    void (*tamper)(const fs::path& module, const fs::path& outside);
  } cases[] = {
      {"rewritten in place",
       [](const fs::path& module, const fs::path&) {
         // The times are read before the write, which changes the modification time.
         struct stat st {};
         ::stat(module.c_str(), &st);
         // Opened without O_TRUNC and overwritten from offset 0 with as many bytes as it holds, so
         // the file keeps both its inode and its size.
         const platform::UniqueFd fd(::open(module.c_str(), O_WRONLY));
         const std::string junk(static_cast<size_t>(st.st_size), 'x');
         ASSERT_EQ(::pwrite(fd.get(), junk.data(), junk.size(), 0),
                   static_cast<ssize_t>(junk.size()));
         // utimensat takes the access time first and the modification time second.
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, module.c_str(), times, 0);
       }},
      {"replaced by another file",
       [](const fs::path& module, const fs::path& outside) {
         const auto time = fs::last_write_time(module);
         // Copied under another name and renamed over the module, which gives the path a different
         // inode. The rename keeps the copy's own time, so the old one is set last.
         fs::copy_file(outside / "evil", module.string() + ".new");
         fs::rename(module.string() + ".new", module);
         fs::last_write_time(module, time);
       }},
      {"a symlink to a file outside",
       [](const fs::path& module, const fs::path& outside) {
         fs::remove(module);
         fs::create_symlink(outside / "evil", module);
       }},
      {"a FIFO",
       [](const fs::path& module, const fs::path&) {
         fs::remove(module);
         // Opening a FIFO to read blocks until a writer comes, and none does here. This is why the
         // command runs through zephloThatEnds.
         ASSERT_EQ(::mkfifo(module.c_str(), 0644), 0);
       }},
      {"removed", [](const fs::path& module, const fs::path&) { fs::remove(module); }},
  };
  const auto before = snapshot(outside_.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    install(root);
    c.tamper(root.path() / kTileModule, outside_.path());

    auto r = zephloThatEnds(root, {"cc", "state"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The tile's answer shows that the command got as far as using the module, which the exit
    // status alone would not tell.
    EXPECT_NE(r.out.find("tile selected"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::is_symlink(root.path() / kTileModule));
    EXPECT_EQ(bytesOf(root.path() / kTileModule), staged);
    EXPECT_EQ(snapshot(outside_.path()), before);
  }
}

TEST_F(HostileRootTest, ASubstrateLibraryThatIsNoFileIsSkippedAndTheOthersLoad) {
  // The filter of the real activator library, so that the odd library beside it is considered for
  // loading instead of being passed over for its filter.
  const std::string filter = bytesOf(kStaged / kLibraries / "ZephloActivator.plist");
  struct Case {
    const char* what;
    void (*make)(const fs::path& libraries, const std::string& filter);
    const char* message;  // nullptr: nothing to say
  } cases[] = {
      {"the library a FIFO",
       [](const fs::path& dir, const std::string& f) {
         put(dir / "AFifo.plist", f);
         ASSERT_EQ(::mkfifo((dir / "AFifo.dylib").c_str(), 0644), 0);
       },
       "/Library/MobileSubstrate/DynamicLibraries/AFifo.dylib: not a regular file (a FIFO)"},
      {"the library a directory",
       [](const fs::path& dir, const std::string& f) {
         put(dir / "ADir.plist", f);
         fs::create_directory(dir / "ADir.dylib");
       },
       "/Library/MobileSubstrate/DynamicLibraries/ADir.dylib: not a regular file (a directory)"},
      {"the filter a FIFO",
       [](const fs::path& dir, const std::string&) {
         // Only the filter is made, with no library of that name. Merely reading it would block.
         ASSERT_EQ(::mkfifo((dir / "AFilter.plist").c_str(), 0644), 0);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    install(root);
    c.make(root.path() / kLibraries, filter);

    auto r = zephloThatEnds(root, {"activator", "fire"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The signal comes from firing the activator, so the genuine library was still loaded after
    // the odd entry was met.
    EXPECT_NE(r.out.find("com.tavrin.zephlox.activator-on"), std::string::npos) << r.out;
    if (c.message) {
      EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
  }
}

// An Info.plist changed since it was installed (naming a FIFO as its executable, or no property
// list at all) names no class the bundle has: the host puts the installed one back and the
// command goes on, never waiting on the FIFO.
TEST_F(HostileRootTest, ABundleWhoseInfoPlistWasChangedIsPutBack) {
  struct Case {
    std::vector<std::string> command;
    const char* bundle;
    bool fifo;
  } cases[] = {
      {{"cc", "state"}, "Library/ControlCenter/Bundles/ZephloCC.bundle", true},
      {{"link"}, "Library/ControlCenter/Bundles/ZephloCC.bundle", true},
      {{"switch", "state"}, "Library/Switches/ZephloSwitch.bundle", true},
      {{"cc", "state"}, "Library/ControlCenter/Bundles/ZephloCC.bundle", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0] + (c.fifo ? " (a FIFO)" : " (no property list)"));
    TempDir root;
    install(root);
    const fs::path bundle = root.path() / c.bundle;
    if (c.fifo) {
      // The installed list is parsed and one key changed, so everything else in it stays valid and
      // only the executable's name is wrong.
      auto info = platform::parsePropertyList(bytesOf(bundle / "Info.plist"));
      ASSERT_TRUE(info && info->isDictionary());
      info->asDictionary()["CFBundleExecutable"] = platform::Value("Fifo");
      put(bundle / "Info.plist", platform::serializeXml(*info));
      // CFBundleExecutable names a file within the bundle, so the FIFO has to lie there to be
      // found.
      ASSERT_EQ(::mkfifo((bundle / "Fifo").c_str(), 0644), 0);
    } else {
      put(bundle / "Info.plist", "garbage");
    }

    auto r = zephloThatEnds(root, c.command);
    EXPECT_EQ(r.status, 0) << r.out;
    // A load failure could be printed and still leave the status at 0, so the output is searched
    // as well.
    EXPECT_EQ(r.out.find("cannot load"), std::string::npos) << r.out;
    EXPECT_EQ(bytesOf(bundle / "Info.plist"), bytesOf(kStaged / c.bundle / "Info.plist"));
  }
}

TEST_F(HostileRootTest, ANewBuildIsInstalledOverTheOldOne) {
  // A copy of the build: the host finds its library, the staged tree and its manifest where they
  // lie from its own folder.
  TempDir prefix("zephlo-build");
  fs::create_directories(prefix.path() / "bin");
  fs::copy_file(kBinary, prefix.path() / "bin/zephlo");
  fs::create_directories(prefix.path() / "lib/zephlo");
  fs::copy_file(kBinary.parent_path() / "../lib/zephlo/libzephlo-platform.so",
                prefix.path() / "lib/zephlo/libzephlo-platform.so");
  // Keeps the staged tree at the same place relative to bin. With /b/bin/zephlo and
  // /b/share/device, the relative path is ../share/device and the copy goes to
  // <prefix>/share/device.
  const fs::path tree = (prefix.path() / "bin" / kStaged.lexically_relative(kBinary.parent_path()))
                            .lexically_normal();
  fs::create_directories(tree);
  fs::copy(kStaged, tree, fs::copy_options::recursive);
  fs::copy_file(kStaged.string() + ".manifest", tree.string() + ".manifest");
  const fs::path binary = prefix.path() / "bin/zephlo";
  TempDir root;
  // Installs the old build, so that the second run finds a root already filled from it.
  ASSERT_EQ(zephlo(root, {"cc", "state"}, binary).status, 0);

  // The next build changes one file and drops another, and writes its manifest.
  const std::string icon = "Library/ControlCenter/Bundles/ZephloCC.bundle/ccIcon.png";
  const std::string dropped = "Library/ControlCenter/Bundles/ZephloCC.bundle/ccIcon@3x.png";
  put(tree / icon, bytesOf(tree / icon) + "new build");
  fs::remove(tree / dropped);
  // Summed after the icon was changed, because the manifest has to carry the hash of the new
  // bytes.
  auto sum = runCommand("/usr/bin/sha256sum", {(tree / icon).string()});
  ASSERT_EQ(sum.status, 0) << sum.err;
  std::istringstream lines(bytesOf(tree.string() + ".manifest"));
  std::string manifest;
  for (std::string line; std::getline(lines, line);) {
    // A manifest line is a hash, two spaces and a path. Matching the spaces too means that only
    // the whole path fits, not the tail of a longer one.
    if (line.ends_with("  " + dropped)) continue;
    // The first 64 characters are the SHA-256 in hex. The rest of the tool's output is the
    // absolute path, which the manifest does not use.
    if (line.ends_with("  " + icon)) line = sum.out.substr(0, 64) + "  " + icon;
    manifest += line + "\n";
  }
  put(tree.string() + ".manifest", manifest);

  auto r = zephlo(root, {"cc", "state"}, binary);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(bytesOf(root.path() / icon), bytesOf(tree / icon));
  // Copying the new files over the old ones would not be enough: a file gone from the manifest has
  // to leave the root too.
  EXPECT_FALSE(fs::exists(root.path() / dropped));
}

}  // namespace
}  // namespace zephlo::test
