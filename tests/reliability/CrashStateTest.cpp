// The replace protocol of a pane write under a power cut: every state the file system may leave,
// worked out from the calls the host made (CrashStates.h), reads as the old file or the new one.
// The same log changed the ways a faulty writer would make it shows the check sees the faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reliability/CrashStates.h"
#include "tests/reliability/FaultRun.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrefsDir = "var/mobile/Library/Preferences";
constexpr const char* kPrefs = "com.tavrin.zephlox.plist";

// Everything crashStatesOf needs to judge one write: the log of its calls and the file's bytes on
// either side of it. `directory` is compared as a plain string with the paths in the log, so it
// has to be in canonical form.
struct LoggedWrite {
  std::vector<LoggedCall> calls;
  std::string directory;
  std::string before;
  std::string after;
};

// Runs the host twice on one root. The first run leaves a preferences file behind, so that the
// second replaces an existing one; the old bytes are read between the two, and only the second
// run's log is parsed.
LoggedWrite paneWrite(const fs::path& root, const fs::path& scratch) {
  HostOptions o;
  o.scratch = scratch;
  auto host = [&](std::vector<std::string> args, bool logAll) {
    args.insert(args.begin(), {"--root", root.string()});
    // `o` is shared by both runs, so the flag is set anew each time.
    o.logAll = logAll;
    return runHost(args, o);
  };
  EXPECT_EQ(host({"cc", "tap"}, false).status, 0);
  LoggedWrite w;
  // This has to follow the first run, since fs::canonical throws when the path does not exist.
  w.directory = fs::canonical(root / kPrefsDir).string();
  w.before = bytesOf(root / kPrefsDir / kPrefs);
  const HostRun run = host({"settings", "set", "root", "sound", "false"}, true);
  EXPECT_EQ(run.status, 0) << run.err;
  w.after = bytesOf(root / kPrefsDir / kPrefs);
  w.calls = parseCallLog(run.log);
  return w;
}

bool isTemporaryCall(const LoggedCall& c, const char* name) {
  return c.name == name && c.line.find(".tmp-") != std::string::npos;
}

// The log as a writer would make it that fsyncs its temporary after the rename, or never.
std::vector<LoggedCall> fsyncMoved(std::vector<LoggedCall> calls, bool dropIt) {
  auto sync = std::find_if(calls.begin(), calls.end(),
                           [](const LoggedCall& c) { return isTemporaryCall(c, "fsync"); });
  EXPECT_NE(sync, calls.end()) << "no fsync of the temporary";
  // EXPECT_NE does not leave the function, and erasing end() below would be undefined.
  if (sync == calls.end()) return calls;
  // Copied before the erase, which invalidates the iterator.
  const LoggedCall moved = *sync;
  calls.erase(sync);
  if (dropIt) return calls;
  // Searched only after the erase, so that the position is valid for the insert. The prefix covers
  // both renameat and renameat2.
  auto rename = std::find_if(calls.begin(), calls.end(), [](const LoggedCall& c) {
    return c.name.starts_with("rename") && c.line.find(".tmp-") != std::string::npos;
  });
  EXPECT_NE(rename, calls.end()) << "no rename of the temporary";
  // The model applies calls in the order of the vector and uses their numbers only in messages, so
  // the moved call may keep its old number. Cuts between the rename and this fsync now meet a
  // renamed file whose bytes are not yet durable.
  calls.insert(rename + 1, moved);
  return calls;
}

// The angle brackets make the whole path match. The temporary's path starts with the directory's
// as well, but goes on with "/" where ">" is expected, so the fsync of the temporary stays in the
// log.
std::vector<LoggedCall> withoutDirectoryFsync(std::vector<LoggedCall> calls,
                                              const std::string& directory) {
  std::erase_if(calls, [&](const LoggedCall& c) {
    return c.name == "fsync" && c.line.find("<" + directory + ">") != std::string::npos;
  });
  return calls;
}

TEST(CrashStateTest, EveryStateAPowerCutMayLeaveOfAPaneWriteReadsAsTheOldOrTheNewFile) {
  if (!haveInjector()) GTEST_SKIP() << "no fault injector in a sanitizer build";
  TempDir root("zephlo-crash");
  TempDir scratch("zephlo-crash-log");
  const LoggedWrite w = paneWrite(root.path(), scratch.path());
  // With an empty old file, a renamed temporary that lost all its bytes would pass for the old
  // one, and the faulty writers below could go unnoticed.
  ASSERT_FALSE(w.before.empty());
  ASSERT_NE(w.before, w.after);

  const auto made = crashStatesOf(w.calls, w.directory, kPrefs, true, w.before, w.after);
  report("pane write: " + std::to_string(w.calls.size()) + " calls, " +
         std::to_string(made.cutPoints) + " cut points, " + std::to_string(made.states) +
         " crash states, " + std::to_string(made.bad.size()) + " neither old nor new");
  EXPECT_GE(made.states, 3u) << "the old file; beside a temporary; the new one";
  for (const auto& b : made.bad) ADD_FAILURE() << b;

  // The same write made by writers that are wrong, and one that only loses durability.
  struct Case {
    const char* what;
    std::vector<LoggedCall> calls;
    // Whether the changed log should still yield no bad state.
    bool holds;
  };
  // In the first two logs the rename can persist while none of the new bytes are durable, so the
  // name may lead to an empty or cut file. In the third the rename stays pending to the end, but
  // the name leads either to the old file or to a temporary synced before its rename.
  const Case cases[] = {
      {"the temporary's fsync after the rename", fsyncMoved(w.calls, false), false},
      {"no fsync of the temporary", fsyncMoved(w.calls, true), false},
      {"no fsync of the directory (the rename may be lost, the file still old or new)",
       withoutDirectoryFsync(w.calls, w.directory), true},
  };
  for (const auto& c : cases) {
    const auto check = crashStatesOf(c.calls, w.directory, kPrefs, true, w.before, w.after);
    report(std::string(c.what) + ": " + std::to_string(check.states) + " crash states, " +
           std::to_string(check.bad.size()) + " neither old nor new");
    // Checked both ways: a faulty log that yields no bad state fails the test too, since the check
    // would then be blind to that fault.
    EXPECT_EQ(check.bad.empty(), c.holds)
        << c.what << (check.bad.empty() ? "" : ": " + check.bad[0]);
  }
}

TEST(CrashStateTest, AFirstWriteLeavesNoFileOrTheWholeOne) {
  if (!haveInjector()) GTEST_SKIP() << "no fault injector in a sanitizer build";
  TempDir root("zephlo-crash");
  TempDir scratch("zephlo-crash-log");
  HostOptions o;
  o.scratch = scratch.path();
  // This run comes before logAll is set and its result's log is not used, so the states are worked
  // out from the first write alone.
  ASSERT_EQ(runHost({"--root", root.path().string(), "prefs", "show"}, o).status, 0);
  o.logAll = true;
  const HostRun run = runHost({"--root", root.path().string(), "cc", "tap"}, o);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string after = bytesOf(root.path() / kPrefsDir / kPrefs);
  // With `existed` false a missing file is accepted, but one that is present and empty is still
  // bad, although `before` is empty too.
  const auto check =
      crashStatesOf(parseCallLog(run.log), fs::canonical(root.path() / kPrefsDir).string(), kPrefs,
                    false, "", after);
  report("first write: " + std::to_string(check.states) + " crash states, " +
         std::to_string(check.bad.size()) + " neither missing nor new");
  for (const auto& b : check.bad) ADD_FAILURE() << b;
}

}  // namespace
}  // namespace zephlo::test
