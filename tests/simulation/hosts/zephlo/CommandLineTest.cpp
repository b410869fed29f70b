// The command line's conventions: one version everywhere it is shown, a typo answered with the
// word, the nearest names and the --help that covers it, and a bash completion that follows the
// command tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/plist/PropertyListCodec.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

class CommandLineTest : public ::testing::Test {
 protected:
  CommandResult zephlo(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return runCommand(ZEPHLO_BINARY, args);
  }
  TempDir root_;
};

// The version of each Info.plist below `tree`, by bundle.
std::vector<std::pair<std::string, std::string>> bundleVersions(const fs::path& tree) {
  std::vector<std::pair<std::string, std::string>> versions;
  for (const auto& entry : fs::recursive_directory_iterator(tree)) {
    if (entry.path().filename() != "Info.plist") continue;
    auto info = platform::parsePropertyList(bytesOf(entry.path()));
    const std::string bundle = entry.path().parent_path().filename().string();
    if (!info || !info->isDictionary()) {
      versions.emplace_back(bundle, "(unreadable)");
      continue;
    }
    for (const char* key : {"CFBundleShortVersionString", "CFBundleVersion"}) {
      const platform::Value* v = platform::find(info->asDictionary(), key);
      versions.emplace_back(bundle + " " + key, v && v->isString() ? v->asString() : "(none)");
    }
  }
  return versions;
}

TEST_F(CommandLineTest, BothProgramsAndEveryBundleCarryTheProjectVersion) {
  const std::string version = ZEPHLO_PROJECT_VERSION;
  auto r = runCommand(ZEPHLO_BINARY, {"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "zephlo " + version + "\n");
  r = runCommand(ZEPHLO_SIM_BINARY, {"--version"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "zephlo-sim " + version + "\n");

  // As staged by the build, and as installed into a device root.
  ASSERT_EQ(zephlo({"cc", "state"}).status, 0);
  for (const fs::path& tree : {fs::path(ZEPHLO_STAGED_DEVICE), root_.path() / "Library"}) {
    const auto versions = bundleVersions(tree);
    EXPECT_EQ(versions.size(), 6u) << tree << ": settings, tile and switch, two keys each";
    for (const auto& [where, value] : versions) EXPECT_EQ(value, version) << tree << ": " << where;
  }
}

struct Typo {
  std::vector<std::string> args;
  std::vector<std::string> says;  // fragments of the one line on standard error
};

TEST_F(CommandLineTest, ATypoIsNamedWithTheNearestNamesAndTheHelpThatCoversIt) {
  const std::vector<Typo> typos = {
      {{"setings", "rows"},
       {"zephlo: ", "\"setings\"", "did you mean \"settings\"?", "(see zephlo --help)"}},
      {{"cc", "tapp"},
       {"zephlo cc: ", "\"tapp\"", "did you mean \"tap\"?", "(see zephlo cc --help)"}},
      {{"switch", "onn"}, {"\"onn\"", "did you mean \"on\"?", "(see zephlo switch --help)"}},
      {{"settings", "rwos", "white"}, {"\"rwos\"", "\"rows\"", "(see zephlo settings --help)"}},
      {{"device", "bluetooth", "ad", "Speaker"},
       {"\"ad\"", "\"add\"", "(see zephlo device bluetooth --help)"}},
      {{"activator", "fier"}, {"\"fier\"", "\"fire\""}},
      // A command one level down is found where it lives.
      {{"tap"}, {"\"tap\"", "\"settings tap\" or \"cc tap\""}},
      // Nothing near: what there is, instead.
      {{"xyzzy"}, {"\"xyzzy\"", "(commands: watch, prefs, device, settings"}},
      {{"cc"}, {"zephlo cc: a command is required: state, tap", "(see zephlo cc --help)"}},
      // Options, wherever on the line: those of the command reached and the ones above it.
      {{"--jsno", "cc", "state"},
       {"unknown option \"--jsno\"", "\"--json\"", "zephlo cc state --help"}},
      {{"settings", "tap", "root", "Reset Settings", "--chose", "OK"},
       {"\"--chose\"", "\"--choose\""}},
      {{"cc", "tap", "extra"},
       {"zephlo cc tap: unexpected argument \"extra\"", "zephlo cc tap --help"}},
      {{"settings", "set", "root"}, {"zephlo settings set: ", "(see zephlo settings set --help)"}},
      // An option of every command is described where it is given: zephlo --help.
      {{"--style", "drak", "device", "show"}, {"--style: drak", "(see zephlo --help)"}},
      {{"device", "show", "--idiom", "tablet"}, {"--idiom: tablet", "(see zephlo --help)"}},
      // Labels, as keys are.
      {{"settings", "tap", "root", "Reset Setings"},
       {"\"Reset Setings\"", "did you mean \"Reset Settings\"?", "(Network History,"}},
      // Keys, which the pane knows only once loaded: the nearest, and all of the pane's.
      {{"settings", "set", "root", "enabeld", "true"},
       {"\"enabeld\"", "did you mean \"enabled\"?", "(keys: enabled, sound,", "scrollSize)"}},
      {{"settings", "edit", "white", "whiteLst1", "Home"},
       {"did you mean \"whiteList1\"?", "(keys: whiteList1, whiteList2, whiteList3"}},
  };
  for (const auto& t : typos) {
    std::string shown;
    for (const auto& a : t.args) shown += a + " ";
    auto r = zephlo(t.args);
    EXPECT_EQ(r.status, 2) << shown << r.err;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
    for (const auto& fragment : t.says)
      EXPECT_NE(r.err.find(fragment), std::string::npos)
          << shown << "lacks " << fragment << ": " << r.err;
  }
  // Nothing was written: no setting, no preference file.
  EXPECT_FALSE(
      fs::exists(root_.path() / "var/mobile/Library/Preferences/com.tavrin.zephlox.plist"));
}

// What bash offers for the words so far (the last one being completed), from the script the
// build wrote.
std::vector<std::string> complete(const std::vector<std::string>& words) {
  std::string array;
  for (const auto& w : words) array += " '" + w + "'";
  const std::string script = "source '" + std::string(ZEPHLO_COMPLETION_SCRIPT) +
                             "'; COMP_WORDS=(" + array +
                             "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                             "; _zephlo; printf '%s\\n' \"${COMPREPLY[@]}\"";
  auto r = runCommand("/bin/bash", {"--norc", "--noprofile", "-c", script});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) offered.push_back(line);
  }
  return offered;
}

TEST(CompletionTest, FollowsTheCommandTree) {
  using Words = std::vector<std::string>;
  const std::vector<std::pair<Words, Words>> cases = {
      {{"zephlo", "se"}, {"settings", "service"}},
      {{"zephlo", "cc", "t"}, {"tap"}},
      {{"zephlo", "switch", "o"}, {"on", "off"}},
      {{"zephlo", "device", "bluetooth", ""}, {"add", "add-unnamed", "clear"}},
      // An option's value is skipped on the way, and offered from its choices when it is next.
      {{"zephlo", "--root", "/tmp", "cc", "s"}, {"state"}},
      {{"zephlo", "--style", ""}, {"light", "dark"}},
      {{"zephlo", "settings", "rows", "--idiom", "p"}, {"phone", "pad"}},
      // Positionals with choices; options of the command and of those above it.
      {{"zephlo", "settings", "set", "w"}, {"white", "wifi"}},
      {{"zephlo", "settings", "tap", "root", "--ch"}, {"--choose"}},
      {{"zephlo", "cc", "state", "--js"}, {"--json"}},
      {{"zephlo", "--ver"}, {"--version"}},
      // Values the command checks are offered; a value that is typed gets no file names.
      {{"zephlo", "cc", "press", "--state", ""}, {"began", "changed", "ended", "cancelled"}},
      {{"zephlo", "--lang", ""}, {}},
      {{"zephlo", "switch", "apply", ""}, {"0", "1", "-1"}},
      {{"zephlo", "watch", "com.tavrin.zephlox.p"}, {"com.tavrin.zephlox.preferencechanged"}},
      // The build's own command is not offered.
      {{"zephlo", "comp"}, {}},
  };
  for (const auto& [words, expected] : cases) {
    std::string shown;
    for (const auto& w : words) shown += w + " ";
    EXPECT_EQ(complete(words), expected) << shown;
  }
}

TEST(CompletionTest, TheInstalledScriptIsTheCommandsOwn) {
  auto r = runCommand(ZEPHLO_BINARY, {"completion", "bash"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, bytesOf(ZEPHLO_COMPLETION_SCRIPT));
}

}  // namespace
}  // namespace zephlo::test
