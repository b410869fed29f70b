// The sub-panes, the Bluetooth pane and the history viewer through `zephlo`, with the files
// checked by an independent reader (Python's plistlib).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using nlohmann::json;

// Runs the `zephlo` program as a child process on a device directory of the test's own and judges
// it by its exit status, its printed JSON lines and the property lists it leaves. One command
// passes state to the next only through that directory, so the order of the calls in a test
// matters. The files are read back, and in one test also written, by Python, so that a fault
// shared by the program's own reader and writer would still show. Exit status 2 stands for a usage
// error here, 1 for a command that failed.
class SubPanesHostTest : public ::testing::Test {
 protected:
  CommandResult zephlo(std::vector<std::string> args) {
    // The root goes in front of the command's own words, so every run of a test lands on the same
    // directory.
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  // Runs Python with the preferences directory as argv[1]; returns what it printed.
  std::string python(const std::string& code) {
    auto r = runCommand("/usr/bin/python3", {"-c", code, prefs().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  std::filesystem::path prefs() const { return root_.path() / "var/mobile/Library/Preferences"; }
  // Reduces `--json` output, one object to a line, to "effect" or "effect name" strings in the
  // order printed. A line without an "effect" is passed over; a line that is not JSON throws and
  // so fails the test.
  static std::vector<std::string> effects(const std::string& out) {
    std::vector<std::string> kinds;
    size_t start = 0;
    while (start < out.size()) {
      size_t nl = out.find('\n', start);
      // The last line may lack its newline; it then runs to the end of the output.
      if (nl == std::string::npos) nl = out.size();
      auto j = json::parse(out.substr(start, nl - start));
      if (j.contains("effect"))
        kinds.push_back(j["effect"].get<std::string>() +
                        (j.contains("name") ? " " + j["name"].get<std::string>() : ""));
      start = nl + 1;
    }
    return kinds;
  }
  TempDir root_;
};

TEST_F(SubPanesHostTest, TrustListKeyIsTheSha1OfTheNameAndTheBluetoothSignalGoesOut) {
  const std::string name = "Café – 東京";
  ASSERT_EQ(zephlo({"device", "bluetooth", "add", name}).status, 0);
  ASSERT_EQ(zephlo({"device", "bluetooth", "add-unnamed"}).status, 0);
  auto rows = zephlo({"--json", "settings", "rows", "bluetooth"});
  ASSERT_EQ(rows.status, 0) << rows.err;
  // Other objects may be printed before the result. The search goes back from the last "pane" to
  // the nearest opening brace, and the parse takes everything from there, so the result must be
  // the last thing printed.
  auto result = json::parse(rows.out.substr(rows.out.rfind('{', rows.out.rfind("\"pane\""))));
  ASSERT_EQ(result["rows"].size(), 1u) << "the unnamed device has no row";
  EXPECT_EQ(result["rows"][0]["label"], name);

  auto r = zephlo({"--json", "settings", "set", "bluetooth", name, "true"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto kinds = effects(r.out);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "signal-posted com.tavrin.zephlox.bt"),
            kinds.end());
  // Only the Bluetooth signal may go out: the general one would tell listeners of a change in a
  // file that was not written.
  EXPECT_EQ(
      std::find(kinds.begin(), kinds.end(), "signal-posted com.tavrin.zephlox.preferencechanged"),
      kinds.end());
  // Comparing the whole key list shows that the unnamed device left no key either, and `is True`
  // tells a stored boolean from the integer 1.
  EXPECT_EQ(python("import plistlib, hashlib, sys\n"
                   "d = plistlib.load(open(sys.argv[1] + '/com.tavrin.zephloxbt.plist', 'rb'))\n"
                   "k = hashlib.sha1('Café – 東京'.encode()).hexdigest()\n"
                   "print(list(d) == [k], d[k] is True)"),
            "True True\n");
}

TEST_F(SubPanesHostTest, SsidTypedIntoAFieldIsStoredExactly) {
  // Two spaces before and one after: trimming on either side would change the stored value.
  auto r = zephlo({"--json", "settings", "edit", "white", "whiteList3", "  Home Wi-Fi "});
  ASSERT_EQ(r.status, 0) << r.err;
  auto kinds = effects(r.out);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "editing-ended"), kinds.end()) << r.out;
  // The whole dictionary is compared, so an extra key written along with the edit fails too.
  EXPECT_EQ(
      python("import plistlib, sys\n"
             "print(repr(plistlib.load(open(sys.argv[1] + '/com.tavrin.zephlox.plist', 'rb'))))"),
      "{'whiteList3': '  Home Wi-Fi '}\n");
  EXPECT_EQ(zephlo({"settings", "edit", "white", "useNoPass", "x"}).status, 2)
      << "not a text field";
}

// A history that is there but cannot be read is no empty history: the row asked for is not
// judged missing on it (a usage error), the read's failure is the command's.
TEST_F(SubPanesHostTest, AHistoryThatCannotBeReadFailsTheDeleteWithTheReadsReason) {
  // A directory under the file's name exists but cannot be read as a file, whatever user runs the
  // test.
  std::filesystem::create_directories(prefs() / "com.tavrin.zephlologx.plist");
  auto deleted = zephlo({"history", "delete", "0"});
  EXPECT_EQ(deleted.status, 1) << deleted.err;
  EXPECT_NE(deleted.err.find("could not read /var/mobile/Library/Preferences/"
                             "com.tavrin.zephlologx.plist: not a regular file"),
            std::string::npos)
      << deleted.err;
  // The failed delete has not replaced what it could not read.
  EXPECT_TRUE(std::filesystem::is_directory(prefs() / "com.tavrin.zephlologx.plist"));
}

TEST_F(SubPanesHostTest, BinaryHistoryIsShownAndADeleteRewritesItAsXmlKeepingOtherKeys) {
  std::filesystem::create_directories(prefs());
  python(
      "import plistlib, sys\n"
      "plistlib.dump({'History': ['one', 'two', 'three'], 'Version': 7},\n"
      "              open(sys.argv[1] + '/com.tavrin.zephlologx.plist', 'wb'), "
      "fmt=plistlib.FMT_BINARY)");
  auto list = zephlo({"--json", "history", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find(R"({"lines":["one","two","three"]})"), std::string::npos) << list.out;

  // Rows count from 0, so with three entries 3 is the first index out of range, and `copy 2` below
  // gives "three".
  EXPECT_EQ(zephlo({"history", "delete", "3"}).status, 2) << "out of range";
  auto copy = zephlo({"--json", "history", "copy", "2"});
  EXPECT_NE(
      copy.out.find(R"({"effect":"pasteboard","type":"public.utf8-plain-text","value":"three"})"),
      std::string::npos)
      << copy.out;

  ASSERT_EQ(zephlo({"history", "delete", "1"}).status, 0);
  // Deleting index 1 takes out "two". `loads` detects the format by itself, so the XML is proved
  // by the first bytes, not by the parse.
  EXPECT_EQ(python("import plistlib, sys\n"
                   "b = open(sys.argv[1] + '/com.tavrin.zephlologx.plist', 'rb').read()\n"
                   "print(b.startswith(b'<?xml'), plistlib.loads(b))"),
            "True {'History': ['one', 'three'], 'Version': 7}\n");

  // Cancel is a normal end, status 0, with the file kept; only OK removes it.
  ASSERT_EQ(zephlo({"history", "clear", "--choose", "Cancel"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(prefs() / "com.tavrin.zephlologx.plist"));
  ASSERT_EQ(zephlo({"history", "clear", "--choose", "OK"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(prefs() / "com.tavrin.zephlologx.plist"));
  EXPECT_NE(zephlo({"history", "list"}).out.find("(no history)"), std::string::npos);
}

}  // namespace
}  // namespace zephlo::test
