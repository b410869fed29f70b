// The --json lines are what scripts read: every command of the README, on a fresh root and on a
// root that already holds the three files, prints the lines in golden/ and exits as they say.
// The device root and the clock are the only things that differ from run to run; both are
// replaced before the comparison. ZEPHLO_UPDATE_GOLDEN=1 writes the files from this build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace zephlo::test {
namespace {

// One command to run and the golden files it is compared with. The name also becomes part of the
// test's name, so it must be unique and hold only letters, digits and dashes.
struct Row {
  std::string name;  // the golden file's stem
  std::vector<std::string> args;
};

// Each row gives two tests, one on a fresh root and one on a filled root, so a new row needs two
// golden files. Commands that are refused belong here too, since the exit status is part of what
// is compared.
const std::vector<Row> kRows = {
    {"prefs-show", {"prefs", "show"}},
    {"settings-rows", {"settings", "rows"}},
    {"settings-rows-white", {"settings", "rows", "white"}},
    {"settings-rows-black", {"settings", "rows", "black"}},
    {"settings-rows-wifi", {"settings", "rows", "wifi"}},
    {"settings-rows-bluetooth", {"settings", "rows", "bluetooth"}},
    {"settings-set-enabled", {"settings", "set", "root", "enabled", "false"}},
    {"settings-tap-reset", {"settings", "tap", "root", "Reset Settings", "--choose", "OK"}},
    {"settings-tap-reset-cancel",
     {"settings", "tap", "root", "Reset Settings", "--choose", "Cancel"}},
    {"settings-tap-follow",
     {"settings", "tap", "root", "Follow on Twitter", "--choose", "Open in Browser"}},
    {"settings-tap-misspelt", {"settings", "tap", "root", "Reset Setings", "--choose", "OK"}},
    {"settings-wifi", {"settings", "wifi", "root"}},
    {"settings-edit-white", {"settings", "edit", "white", "whiteList1", "Home Wi-Fi"}},
    {"history-list", {"history", "list"}},
    {"history-copy", {"history", "copy", "1"}},
    {"history-delete", {"history", "delete", "1"}},
    {"history-clear", {"history", "clear", "--choose", "OK"}},
    {"cc-state", {"cc", "state"}},
    {"cc-tap", {"cc", "tap"}},
    {"cc-press", {"cc", "press"}},
    {"cc-container-press", {"cc", "container-press"}},
    {"cc-glyph", {"cc", "glyph"}},
    {"switch-state", {"switch", "state"}},
    {"switch-on", {"switch", "on"}},
    {"switch-off", {"switch", "off"}},
    {"switch-apply-toggle", {"switch", "apply", "-1"}},
    {"switch-apply-7", {"switch", "apply", "7"}},
    {"switch-alt", {"switch", "alt"}},
    {"activator-fire", {"activator", "fire"}},
    {"activator-title", {"activator", "title"}},
    {"activator-description", {"activator", "description"}},
    {"activator-icon", {"activator", "icon", "--scale", "2", "-o", "{root}/icon.png"}},
    {"link", {"link"}},
    {"device-show", {"device", "show"}},
    {"device-bluetooth-add", {"device", "bluetooth", "add", "Kitchen Speaker"}},
    {"device-bluetooth-add-unnamed", {"device", "bluetooth", "add-unnamed"}},
    {"device-bluetooth-clear", {"device", "bluetooth", "clear"}},
    {"device-set-schemes", {"device", "set", "InstalledURLSchemes", R"(["twitter"])"}},
    {"device-reset", {"device", "reset"}},
    {"this-once",
     {"--platform-version", "1400", "--style", "dark", "--idiom", "pad", "--lang", "de", "settings",
      "rows"}},
    {"service-join", {"service", "join", "Home Wi-Fi", "--rssi", "-60", "--security", "WPA3"}},
    {"service-lock", {"service", "lock"}},
    {"service-wifi-list", {"service", "wifi-list"}},
    {"service-leave", {"service", "leave"}},
    {"service-bluetooth-connect", {"service", "bluetooth", "connect", "Headphones"}},
    {"service-bluetooth-disconnect", {"service", "bluetooth", "disconnect", "Headphones"}},
};

// What makes a root "filled": the three files, a known network and a Bluetooth device.
const std::vector<std::vector<std::string>> kFill = {
    {"service", "join", "Home Wi-Fi", "--rssi", "-60", "--security", "WPA3"},
    {"service", "join", "Cafe"},
    {"device", "bluetooth", "add", "Kitchen Speaker"},
    {"service", "bluetooth", "connect", "Kitchen Speaker"},
    {"settings", "set", "root", "ssidCopy", "true"},
    {"settings", "edit", "white", "whiteList1", "Home Wi-Fi"},
    {"settings", "edit", "black", "blackList1", "Cafe"},
};

// Works on its own copy of the arguments, so the placeholders in the shared tables stay as they
// are for the next root.
CommandResult zephlo(const TempDir& root, std::vector<std::string> args) {
  for (auto& a : args) {
    // The 6 is the length of "{root}". With a root at /tmp/r, "{root}/icon.png" becomes
    // /tmp/r/icon.png, so that output files land inside the temporary root. Only the first
    // placeholder in an argument is replaced.
    if (auto at = a.find("{root}"); at != std::string::npos) a.replace(at, 6, root.path().string());
  }
  args.insert(args.begin(), {"--root", root.path().string(), "--json"});
  return runCommand(ZEPHLO_BINARY, args);
}

// The output with what varies between runs replaced: the root and the clock.
std::string normalised(const CommandResult& r, const TempDir& root) {
  std::string out = r.out;
  const std::string rootText = root.path().string();
  // Each search starts again from the front. It ends because the replacement text does not contain
  // the root's path, so every round leaves one occurrence fewer.
  for (size_t at; (at = out.find(rootText)) != std::string::npos;) {
    out.replace(at, rootText.size(), "{root}");
  }
  // Static so that the expression is compiled once per process. It matches a date and time to the
  // second: 2024-01-02 03:04:05 becomes {time}.
  static const std::regex kTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  out = std::regex_replace(out, kTime, "{time}");
  // The status is written as a last line, such as "exit 0", so a command that prints the same but
  // exits differently fails the comparison.
  return out + "exit " + std::to_string(r.status) + "\n";
}

std::string goldenPath(const std::string& name, bool filled) {
  // For cc-state this gives cc-state.fresh.jsonl or cc-state.filled.jsonl.
  return std::string(ZEPHLO_GOLDEN_DIR) + "/" + name + (filled ? ".filled" : ".fresh") + ".jsonl";
}

// The parameter is a row and whether the root is filled before its command runs.
class JsonLinesGoldenTest : public ::testing::TestWithParam<std::tuple<Row, bool>> {};

TEST_P(JsonLinesGoldenTest, PrintsTheGoldenLines) {
  const auto& [row, filled] = GetParam();
  TempDir root;
  if (filled) {
    // The commands build on one another and run in order. A failing one ends the test here, since
    // the comparison would otherwise be made, or the golden file written, from a half-filled root.
    for (const auto& fill : kFill) ASSERT_EQ(zephlo(root, fill).status, 0);
  }
  const std::string got = normalised(zephlo(root, row.args), root);
  const std::string path = goldenPath(row.name, filled);
  // Only the first character is looked at. Unset, empty or "0" compares as usual.
  if (const char* update = std::getenv("ZEPHLO_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << got;
    // An updating run writes its file and passes without comparing, so it says nothing about
    // whether the output is right.
    return;
  }
  // Read in binary, as it is written, so that the comparison is of exact bytes.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; ZEPHLO_UPDATE_GOLDEN=1 writes it";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(got, want.str()) << path;
}

// Combine pairs every row with false and true, which makes the fresh and the filled test of each.
INSTANTIATE_TEST_SUITE_P(EveryReadmeCommand, JsonLinesGoldenTest,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         [](const auto& info) {
                           // The suffix keeps the two tests of a row apart, as GoogleTest requires
                           // distinct names.
                           std::string name = std::get<0>(info.param).name +
                                              (std::get<1>(info.param) ? "_filled" : "_fresh");
                           // GoogleTest does not accept dashes in parameter names: cc-tap on a
                           // fresh root becomes cc_tap_fresh. Two rows that differ only in a dash
                           // and an underscore would collide here.
                           for (auto& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zephlo::test
