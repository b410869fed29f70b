// A reader that goes away early (`zephlo cc tap | true`) costs a command its output, never its
// effects: the file is written and the change signal posted as on any run, and the command
// exits 1 without a word about it. Output that fails otherwise (a full disk) is said.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

const std::filesystem::path kDomain = "var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
const std::string kChangeSignal = "com.tavrin.zephlox.preferencechanged";

std::vector<std::string> onRoot(const TempDir& root, const std::vector<std::string>& args) {
  std::vector<std::string> all{"--root", root.path().string()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

TEST(ClosedOutputTest, ACommandWithoutAReaderStillWritesAndSignalsThenExitsOne) {
  struct Row {
    std::vector<std::string> args;
    Stdout out;
    std::string key;  // what the command sets, the opposite of its stored value
    bool value;
  };
  const std::vector<Row> rows = {
      {{"cc", "tap"}, Stdout::BrokenPipe, "enabled", true},
      {{"--json", "cc", "tap"}, Stdout::BrokenPipe, "enabled", true},
      {{"switch", "on"}, Stdout::BrokenPipe, "enabled", true},
      {{"--json", "switch", "on"}, Stdout::BrokenPipe, "enabled", true},
      {{"settings", "set", "root", "sound", "false"}, Stdout::BrokenPipe, "sound", false},
      {{"--json", "settings", "set", "root", "sound", "false"}, Stdout::BrokenPipe, "sound", false},
      {{"cc", "tap"}, Stdout::Closed, "enabled", true},
      {{"cc", "tap"}, Stdout::Full, "enabled", true},
      {{"--json", "settings", "set", "root", "sound", "false"}, Stdout::Full, "sound", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(joined(row.args) + (row.out == Stdout::Closed ? " >&-"
                                     : row.out == Stdout::Full ? " >/dev/full"
                                                               : " | true"));
    TempDir root;
    std::filesystem::create_directories((root.path() / kDomain).parent_path());
    std::ofstream(root.path() / kDomain, std::ios::binary)
        << platform::serializeXml(Dictionary{{"enabled", Value(false)}, {"sound", Value(true)}});
    ChildProcess observer({"observe", root.path().string(), kChangeSignal});
    ASSERT_EQ(observer.readLine(), "ready");

    auto r = runCommand(ZEPHLO_BINARY, onRoot(root, row.args), row.out);
    EXPECT_EQ(r.status, 1);
    if (row.out == Stdout::Full) {
      EXPECT_NE(r.err.find(": could not write the output: No space left on device\n"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    auto stored = platform::readPropertyListFile(root.path() / kDomain);
    ASSERT_TRUE(stored && stored->isDictionary());
    const Value* v = platform::find(stored->asDictionary(), row.key);
    EXPECT_TRUE(v && v->isBoolean() && v->asBoolean() == row.value);
    EXPECT_EQ(observer.readLine(), kChangeSignal);
  }
}

// A command that only prints does not run on for nobody: it ends at its next line.
TEST(ClosedOutputTest, AWatchingCommandWithoutAReaderEndsAtItsNextLine) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> rows = {
      {{"watch"}, "watching 4 signals"},
      {{"switch", "follow"}, "until interrupted"},
  };
  for (const auto& [args, listening] : rows) {
    SCOPED_TRACE(joined(args));
    TempDir root;
    // Its standard error only, which says when it is listening.
    ChildProcess watcher(ZEPHLO_BINARY, onRoot(root, args), true, Stdout::BrokenPipe);
    auto ready = watcher.readLine();
    ASSERT_TRUE(ready && ready->find(listening) != std::string::npos) << ready.value_or("");

    auto tap = runCommand(ZEPHLO_BINARY, onRoot(root, {"cc", "tap"}));
    ASSERT_EQ(tap.status, 0) << tap.err;
    EXPECT_EQ(watcher.wait(), 1);
    EXPECT_EQ(watcher.readLine(), std::nullopt) << "nothing more on standard error";
  }
}

}  // namespace
}  // namespace zephlo::test
