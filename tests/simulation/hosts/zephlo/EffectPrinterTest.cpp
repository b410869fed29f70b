// The one printer of effects: every kind renders to its text line and its --json line (a timer's
// with its delay), repeated text lines fold, and the ledger tells a command's failure from the
// kinds that fail, not from their printed lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "hosts/zephlo/EffectLedger.h"
#include "hosts/zephlo/EffectPrinter.h"
#include "hosts/zephlo/Output.h"
#include "platform/base/Effects.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::test {
namespace {

namespace fx = platform::effect;
using host::describeEffect;
using host::effectJsonLine;

// One row of the table: an effect and the exact lines expected for it. Both are compared as whole
// strings, so a change in spacing, key order or number format fails the row.
struct Rendered {
  platform::Effect effect;
  std::string text;
  std::string json;
};

const std::string kDomain = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

// The JSON lines expected here put "effect" first and the other keys in alphabetical order. In the
// text lines a short verb is padded to nine columns ("posted" takes three spaces), while a longer
// phrase such as "write failed" is followed by two.
std::vector<Rendered> table() {
  // The empty message and the absent preferred action test what is left out: the text line skips
  // both, while the JSON line keeps their keys with null.
  fx::AlertPresented sheet{"actionSheet", "Follow", "", {}, std::nullopt, std::nullopt};
  // A "default" style goes unsaid in the text line, so the first action prints as [Open in
  // Browser] and the second as [Cancel, cancel]. The JSON line gives the style of both.
  sheet.actions = {{"Open in Browser", "default"}, {"Cancel", "cancel"}};
  // The values are x, y, width, height and arrows. The first four print as floating-point numbers
  // even when whole (617 becomes 617.0), and the arrows as the integer 0.
  sheet.popover = fx::AlertPresented::Popover{127.5, 617, 120, 50, 0};
  // The preferred action is named by its title, "Cancel", which has to match one of the actions
  // set below for the text line to mark it [Cancel, preferred].
  fx::AlertPresented alert{"alert", "Reset Settings", "Reset Settings?",
                           {},      "Cancel",         std::nullopt};
  alert.actions = {{"OK", "destructive"}, {"Cancel", "default"}};
  // Kinds with several outcomes have a row for each branch. A successful post carries no "ok"
  // field, while a successful write or removal does. A newline inside a path is printed as a
  // backslash and an n, which keeps that effect on one text line, whereas the lines of a service
  // effect are joined by a real newline. An absent switch state prints as "?" and drops its JSON
  // key, but an absent tint keeps its key with null.
  return {
      {fx::SignalPosted{"com.tavrin.zephlox.bt", true, ""}, "posted   com.tavrin.zephlox.bt",
       R"({"effect":"signal-posted","name":"com.tavrin.zephlox.bt"})"},
      {fx::SignalPosted{"n", false, "Too many open files"}, "not posted  n: Too many open files",
       R"({"effect":"signal-posted","error":"Too many open files","name":"n","ok":false})"},
      {fx::FileWritten{kDomain, true, ""}, "wrote    " + kDomain,
       R"({"effect":"file-written","ok":true,"path":")" + kDomain + "\"}"},
      {fx::FileWritten{"/a\nb", false, "No space left on device"},
       "write failed  /a\\nb: No space left on device",
       R"({"effect":"file-written","error":"No space left on device","ok":false,"path":"/a\nb"})"},
      {fx::FileRemoved{"/p", true, true, ""}, "nothing to remove  /p",
       R"({"effect":"file-removed","missing":true,"ok":true,"path":"/p"})"},
      {fx::FileRemoved{"/p", true, false, ""}, "removed  /p",
       R"({"effect":"file-removed","ok":true,"path":"/p"})"},
      {fx::FileRemoved{"/p", false, false, "Permission denied"},
       "remove failed  /p: Permission denied",
       R"({"effect":"file-removed","error":"Permission denied","ok":false,"path":"/p"})"},
      {fx::FileReadFailed{"/p", "Is a directory"}, "read failed  /p: Is a directory",
       R"({"effect":"file-read","error":"Is a directory","ok":false,"path":"/p"})"},
      {fx::UrlOpened{"twitter://user", false}, "opened   twitter://user  (no app takes it)",
       R"({"effect":"url-opened","opened":false,"url":"twitter://user"})"},
      {fx::UrlOpened{"prefs:root=WIFI", true}, "opened   prefs:root=WIFI",
       R"({"effect":"url-opened","opened":true,"url":"prefs:root=WIFI"})"},
      {fx::ControllerPresented{"SFSafariViewController", "https://x.test", false},
       "showed   SFSafariViewController on https://x.test (not in reader mode)",
       R"({"effect":"presented","controller":"SFSafariViewController","reader":false,"url":"https://x.test"})"},
      {fx::ControllerPresented{"UIViewController", std::nullopt, std::nullopt},
       "showed   UIViewController", R"({"effect":"presented","controller":"UIViewController"})"},
      {alert,
       R"(alert    "Reset Settings" "Reset Settings?": [OK, destructive] [Cancel, preferred])",
       R"({"effect":"alert","actions":[{"style":"destructive","title":"OK"},{"style":"default","title":"Cancel"}],"message":"Reset Settings?","popover":null,"preferred":"Cancel","style":"alert","title":"Reset Settings"})"},
      {sheet,
       R"(sheet    "Follow": [Open in Browser] [Cancel, cancel]  popover {"arrows": 0, "height": 50.0, "width": 120.0, "x": 127.5, "y": 617.0})",
       R"({"effect":"alert","actions":[{"style":"default","title":"Open in Browser"},{"style":"cancel","title":"Cancel"}],"message":null,"popover":{"arrows":0,"height":50.0,"width":120.0,"x":127.5,"y":617.0},"preferred":null,"style":"actionSheet","title":"Follow"})"},
      {fx::PasteboardSet{"public.utf8-plain-text", "Home"}, "copied   Home",
       R"({"effect":"pasteboard","type":"public.utf8-plain-text","value":"Home"})"},
      {fx::WindowTinted{std::array<double, 4>{0.05, 0.13, 0.28, 0.85}},
       "tinted   window [0.05, 0.13, 0.28, 0.85]",
       R"({"effect":"window-tint","color":[0.05,0.13,0.28,0.85]})"},
      {fx::WindowTinted{std::nullopt}, "cleared  window tint",
       R"({"effect":"window-tint","color":null})"},
      {fx::TileRefreshed{true}, "redrew   tile: selected",
       R"({"effect":"tile-refreshed","selected":true})"},
      {fx::SwitchRefreshed{"com.tavrin.zephloswitch", 1},
       "redrew   switch com.tavrin.zephloswitch: on",
       R"({"effect":"switch-refreshed","identifier":"com.tavrin.zephloswitch","state":1})"},
      {fx::SwitchRefreshed{"s", 7}, "redrew   switch s: 7",
       R"({"effect":"switch-refreshed","identifier":"s","state":7})"},
      {fx::SwitchRefreshed{"s", std::nullopt}, "redrew   switch s: ?",
       R"({"effect":"switch-refreshed","identifier":"s"})"},
      {fx::ActionChosen{"OK"}, "chose    OK", R"({"effect":"action-chosen","title":"OK"})"},
      {fx::RowsReloaded{"root"}, "reloaded root pane rows",
       R"({"effect":"rows-reloaded","pane":"root"})"},
      {fx::PaneOpened{"ZPBTListController"}, "opened   ZPBTListController",
       R"({"effect":"pane-opened","controller":"ZPBTListController"})"},
      {fx::EditingEnded{}, "ended    editing (keyboard hidden)", R"({"effect":"editing-ended"})"},
      {fx::SignalArrived{"com.tavrin.zephlox.preferencechanged"},
       "signal   com.tavrin.zephlox.preferencechanged  (change signal)",
       R"({"effect":"signal","name":"com.tavrin.zephlox.preferencechanged"})"},
      {fx::ServiceActed{{{"action", platform::Value("note")}, {"text", platform::Value("t")}},
                        {"note     t", "         more"}},
       "note     t\n         more", R"({"effect":"service","action":"note","text":"t"})"},
  };
}

TEST(EffectPrinterTest, EveryKindRendersToItsTextAndJsonLine) {
  // Collects the variant index of each row's effect. Several rows of one kind add one entry, so
  // the set reaches the variant's size only when every alternative has a row. A kind added to
  // platform::Effect therefore fails the check after the loop until the table covers it.
  std::set<std::size_t> kinds;
  for (const auto& row : table()) {
    SCOPED_TRACE(row.json);
    kinds.insert(row.effect.index());
    EXPECT_EQ(describeEffect(row.effect), row.text);
    EXPECT_EQ(effectJsonLine(row.effect), row.json);
  }
  EXPECT_EQ(kinds.size(), std::variant_size_v<platform::Effect>) << "a kind the table leaves out";
}

// A timer's effect says its delay last: after the text of each of its lines, and as the JSON
// line's last field.
TEST(EffectPrinterTest, ATimersEffectSaysItsDelayLast) {
  const platform::Effect tint = fx::WindowTinted{std::array<double, 4>{0.05, 0.13, 0.28, 0.85}};
  EXPECT_EQ(describeEffect(tint, 0.5), "tinted   window [0.05, 0.13, 0.28, 0.85]  (after 0.5 s)");
  // By alphabetical order "after" would come before "color"; it is expected at the end because the
  // delay is added behind the effect's own fields.
  EXPECT_EQ(effectJsonLine(tint, 0.5),
            R"({"effect":"window-tint","color":[0.05,0.13,0.28,0.85],"after":0.5})");
  const platform::Effect shown =
      fx::ControllerPresented{"SFSafariViewController", "https://x.test", false};
  EXPECT_EQ(
      effectJsonLine(shown, 1.25),
      R"({"effect":"presented","controller":"SFSafariViewController","reader":false,"url":"https://x.test","after":1.25})");
  const platform::Effect acted =
      fx::ServiceActed{{{"action", platform::Value("note")}}, {"note     t", "         more"}};
  // The effect holds two text lines, and the delay is expected on both, the indented continuation
  // included, not once at the end of the whole text.
  EXPECT_EQ(describeEffect(acted, 0.8), "note     t  (after 0.8 s)\n         more  (after 0.8 s)");
  // Outside a timer of a one-shot command's clock, nothing is said.
  EXPECT_EQ(host::currentEffectDelay(), std::nullopt);
}

// What a text command prints of its effects, through the printer's own sink, standard output
// caught in a file.
class FoldedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Text still in stdio's buffer belongs to the real standard output. Unless it is flushed
    // before the descriptor is swapped, it would land in the caught file and be compared as the
    // test's own output.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    std::FILE* file = std::tmpfile();
    // A fatal failure here leaves SetUp early, but GoogleTest still runs TearDown, which relies on
    // saved_ being set already.
    ASSERT_NE(file, nullptr);
    // The duplicate keeps the temporary file open after fclose closes the stream's own descriptor.
    // The file has no lasting name, so it exists for as long as a descriptor refers to it.
    caught_ = ::dup(::fileno(file));
    std::fclose(file);
    ::dup2(caught_, STDOUT_FILENO);
  }
  void TearDown() override {
    // A line still held for folding has to go out while descriptor 1 is the caught file. After the
    // swap back it would appear in the test run's real output.
    host::flushFoldedLine();
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(caught_);
    // Detaches the printer, so that effects reported by later tests in this process do not go to
    // it.
    platform::setEffectSink(nullptr);
  }
  // What was written to standard output so far.
  std::string printed() const {
    std::string out;
    char buffer[4096];
    for (off_t at = 0;;) {
      // Standard output and caught_ are duplicates of one descriptor and share one file offset.
      // pread takes its own position and leaves that offset alone; a plain read after a seek would
      // move the place where the next line is written.
      const ssize_t n = ::pread(caught_, buffer, sizeof buffer, at);
      // Zero is the end of the file; an error ends the reading too, with what was read until then.
      if (n <= 0) return out;
      out.append(buffer, static_cast<size_t>(n));
      at += n;
    }
  }
  // The real standard output, kept for TearDown to put back; -1 means not opened yet.
  int saved_ = -1;
  int caught_ = -1;
};

TEST_F(FoldedOutputTest, RepeatedTextLinesFoldIntoOneWithACountAndJsonKeepsEach) {
  const platform::Effect tint = fx::WindowTinted{std::array<double, 4>{0.05, 0.13, 0.28, 0.85}};
  const platform::Effect cleared = fx::WindowTinted{std::nullopt};
  const platform::Effect posted = fx::SignalPosted{"n", true, ""};
  // An effect reported, or (nullopt) the command's result line "n = 1".
  struct Case {
    const char* what;
    host::OutputMode mode;
    std::vector<std::optional<platform::Effect>> steps;
    std::string out;
  };
  const std::string t = "tinted   window [0.05, 0.13, 0.28, 0.85]";
  // Only neighbouring equal lines fold. In the third case the two tints are kept apart by the
  // cleared line and print without a count, while the two posts become one line with (x2). In the
  // fourth, the result line ends a run of two, and the tint after it starts a new run of one.
  const std::vector<Case> cases = {
      {"repeats folded", host::OutputMode::Text, {tint, tint, tint}, t + "  (x3)\n"},
      {"a line on its own has no count", host::OutputMode::Text, {tint}, t + "\n"},
      {"different lines not folded",
       host::OutputMode::Text,
       {tint, cleared, tint, posted, posted},
       t + "\ncleared  window tint\n" + t + "\nposted   n  (x2)\n"},
      {"a result line in between ends the run, in order",
       host::OutputMode::Text,
       {tint, tint, std::nullopt, tint},
       t + "  (x2)\nn = 1\n" + t + "\n"},
      {"--json unfolded",
       host::OutputMode::Json,
       {tint, tint},
       std::string(R"({"effect":"window-tint","color":[0.05,0.13,0.28,0.85]})") + "\n" +
           R"({"effect":"window-tint","color":[0.05,0.13,0.28,0.85]})" + "\n"},
  };
  // The length of the output already checked. The cases share one caught file, so each compares
  // only what lies beyond this point.
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the mode anew for each case. The flush at the end of the case before leaves no held
    // line to be printed under the new mode.
    host::printEffects(c.mode);
    for (const auto& step : c.steps) {
      if (step) {
        platform::reportEffect(*step);
      } else {
        // The result line goes through the printer's writeLine and not straight to stdout, so that
        // the held line can be put out ahead of it.
        host::writeLine("n = 1");
      }
    }
    host::flushFoldedLine();  // as the command's end does
    const std::string all = printed();
    // If the output differs, the next case still starts from the true end of the file, so one
    // failure does not spread to the cases after it.
    EXPECT_EQ(all.substr(before), c.out);
    before = all.size();
  }
}

// A command that runs on shows each line when it happens: a held line goes out before the main
// loop waits for anything.
TEST_F(FoldedOutputTest, AHeldLineGoesOutBeforeTheLoopWaits) {
  host::printEffects(host::OutputMode::Text);
  platform::reportEffect(fx::SignalPosted{"n", true, ""});
  platform::reportEffect(fx::SignalPosted{"n", true, ""});
  // The second report is equal to the first and only raises the count, so nothing has reached the
  // descriptor yet.
  EXPECT_EQ(printed(), "");
  // The test does not flush by itself here, so the line expected next can only come from running
  // the loop. The 1 ms limit keeps that run short.
  platform::RunLoop::main().runUntil(nullptr, std::chrono::milliseconds(1));
  EXPECT_EQ(printed(), "posted   n  (x2)\n");
}

// Feeds a list of effects to a ledger and compares the failure it names. A failed read counts only
// together with a write: followed by a post it gives no failure, followed by a write it is
// reported even though the write itself succeeded. A removal with nothing to remove has ok set and
// is no failure.
TEST(EffectLedgerTest, FailuresComeFromTheKindsThatFail) {
  struct Case {
    const char* what;
    std::vector<platform::Effect> effects;
    // The message expected, or nullopt when the command counts as successful.
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases = {
      {"a removal of a file not there", {fx::FileRemoved{"/p", true, true, ""}}, std::nullopt},
      {"a failed read in a command that changes nothing",
       {fx::FileReadFailed{"/p", "EIO"}, fx::SignalPosted{"n", true, ""}},
       std::nullopt},
      {"a failed read before a write",
       {fx::FileReadFailed{"/p", "EIO"}, fx::FileWritten{"/q", true, ""}},
       "could not read /p: EIO"},
      {"the first of two failures",
       {fx::FileWritten{"/p", false, "ENOSPC"}, fx::SignalPosted{"n", false, "EMFILE"}},
       "could not write /p: ENOSPC"},
      {"a failed post", {fx::SignalPosted{"n", false, "EMFILE"}}, "could not post n: EMFILE"},
      {"a failed removal",
       {fx::FileRemoved{"/p", false, false, "EACCES"}},
       "could not remove /p: EACCES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new ledger for each case, since a failure noted earlier would otherwise stay the first
    // one.
    host::EffectLedger ledger;
    for (const auto& e : c.effects) ledger.note(e);
    EXPECT_EQ(ledger.firstFailure(), c.failure);
  }
}

TEST(EffectLedgerTest, CountsTheWritesDoneAndFailed) {
  host::EffectLedger ledger;
  ledger.note(fx::FileWritten{"/p", true, ""});
  ledger.note(fx::FileWritten{"/p", false, "ENOSPC"});
  ledger.note(fx::FileWritten{"/p", true, ""});
  // A successful removal, which must not be counted as a write: the three writes above give two
  // done and one failed.
  ledger.note(fx::FileRemoved{"/p", true, false, ""});
  EXPECT_EQ(ledger.writes().done, 2u);
  EXPECT_EQ(ledger.writes().failed, 1u);
}

}  // namespace
}  // namespace zephlo::test
