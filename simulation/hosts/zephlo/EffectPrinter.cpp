/*
 * Turns the platform's effects into output lines, as text or JSON, and writes them at once or
 * keeps them until they are released. printEffects installs the sink that each reported effect
 * passes through: it is noted in the command's ledger, a failed read already shown is dropped, and
 * linesOf makes the lines. The Text and Fields visitors hold the two forms, one overload for each
 * kind, and std::visit does not compile if a kind has none. The sink, holdEffects and
 * releaseEffects share the state in held(), and printEffects has to come before a release because
 * it records the mode of the held lines.
 */
#include "hosts/zephlo/EffectPrinter.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <new>
#include <set>
#include <vector>

#include "hosts/zephlo/EffectLedger.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/Output.h"
#include "platform/dispatch/RunLoop.h"
#include "prefcontract/SignalNames.h"

namespace zephlo::host {
namespace {

namespace fx = platform::effect;
using platform::Value;

// An empty view means the name has no label; the caller tests for that and prints the name alone.
std::string_view signalLabel(std::string_view name) {
  if (name == kChangeSignal) return "change signal";
  if (name == kBluetoothSignal) return "Bluetooth signal";
  if (name == kWifiRequest) return "Wi-Fi request";
  if (name == kBannerRequest) return "banner request";
  return {};
}

Value colorValue(const std::array<double, 4>& c) {
  return platform::Array{Value(c[0]), Value(c[1]), Value(c[2]), Value(c[3])};
}

// Used by both the text line and the JSON fields, so the two forms show the same keys.
Value popoverValue(const fx::AlertPresented::Popover& p) {
  return platform::Dictionary{{"x", Value(p.x)},
                              {"y", Value(p.y)},
                              {"width", Value(p.width)},
                              {"height", Value(p.height)},
                              {"arrows", Value(p.arrows)}};
}

// One kind's text line. Texts that come from outside (a path, a title from the bundle, a copied
// history line) go through printable(), other values as describe() quotes them.
struct Text {
  // Verbs are padded to nine characters, as in "posted   " and "wrote    ", so that what follows
  // lines up from one line to the next. Failures have longer wording and do not keep to the
  // column.
  std::string operator()(const fx::SignalPosted& e) const {
    return e.ok ? "posted   " + printable(e.name)
                : "not posted  " + printable(e.name) + ": " + printable(e.error);
  }
  std::string operator()(const fx::FileWritten& e) const {
    return e.ok ? "wrote    " + printable(e.path)
                : "write failed  " + printable(e.path) + ": " + printable(e.error);
  }
  std::string operator()(const fx::FileRemoved& e) const {
    if (!e.ok) return "remove failed  " + printable(e.path) + ": " + printable(e.error);
    // Finding no file is not a failure: ok stays true and missing only changes the wording.
    return (e.missing ? "nothing to remove  " : "removed  ") + printable(e.path);
  }
  std::string operator()(const fx::FileReadFailed& e) const {
    return "read failed  " + printable(e.path) + ": " + printable(e.error);
  }
  std::string operator()(const fx::UrlOpened& e) const {
    return "opened   " + printable(e.url) + (e.opened ? "" : "  (no app takes it)");
  }
  std::string operator()(const fx::ControllerPresented& e) const {
    std::string line = "showed   " + printable(e.controller);
    if (e.url && !e.url->empty()) line += " on " + printable(*e.url);
    // There are three cases: no value says nothing about the reader, while true and false each get
    // their own words. The first test asks whether a value is there, the second what it is.
    if (e.reader) line += *e.reader ? " (reader)" : " (not in reader mode)";
    return line;
  }
  std::string operator()(const fx::AlertPresented& e) const {
    const bool sheet = e.style == "actionSheet";
    std::string line =
        std::string(sheet ? "sheet    " : "alert    ") + "\"" + printable(e.title) + "\"";
    if (!e.message.empty()) line += " \"" + printable(e.message) + "\"";
    line += ":";
    // Made printable like the titles it is compared with below, so the two match in the same form.
    // An alert titled Delete? with a cancel-style Cancel and a default-style OK that is preferred
    // ends in: [Cancel, cancel] [OK, preferred].
    const std::string preferred = e.preferred ? printable(*e.preferred) : "";
    for (const auto& a : e.actions) {
      const std::string title = printable(a.title);
      line += " [" + title;
      if (a.style != "default") line += ", " + a.style;
      if (title == preferred) line += ", preferred";
      line += "]";
    }
    if (e.popover) line += "  popover " + platform::describe(popoverValue(*e.popover));
    return line;
  }
  std::string operator()(const fx::PasteboardSet& e) const {
    return "copied   " + printable(e.value);
  }
  std::string operator()(const fx::WindowTinted& e) const {
    return e.color ? "tinted   window " + platform::describe(colorValue(*e.color))
                   : std::string("cleared  window tint");
  }
  std::string operator()(const fx::TileRefreshed& e) const {
    return std::string("redrew   tile: ") + (e.selected ? "selected" : "not selected");
  }
  std::string operator()(const fx::SwitchRefreshed& e) const {
    // The state is optional, and an empty one equals neither 1 nor 0, so it gets past both
    // comparisons to "?". Any other number is printed as it is.
    std::string state = e.state == 1   ? "on"
                        : e.state == 0 ? "off"
                        : !e.state     ? "?"
                                       : std::to_string(*e.state);
    return "redrew   switch " + printable(e.identifier) + ": " + state;
  }
  std::string operator()(const fx::ActionChosen& e) const {
    return "chose    " + printable(e.title);
  }
  std::string operator()(const fx::RowsReloaded& e) const {
    return "reloaded " + printable(e.pane) + " pane rows";
  }
  std::string operator()(const fx::PaneOpened& e) const {
    return "opened   " + printable(e.controller);
  }
  std::string operator()(const fx::EditingEnded&) const {
    return "ended    editing (keyboard hidden)";
  }
  std::string operator()(const fx::SignalArrived& e) const {
    // The name as posted; writeLine makes the line safe for a terminal.
    std::string line = "signal   " + e.name;
    if (auto label = signalLabel(e.name); !label.empty()) line += "  (" + std::string(label) + ")";
    return line;
  }
  std::string operator()(const fx::ServiceActed& e) const {
    // One effect can carry several lines. They are joined with newlines and none at the end, and
    // describeEffect relies on that when it adds the delay to each.
    std::string text;
    for (const auto& l : e.lines) text += (text.empty() ? "" : "\n") + l;
    return text;
  }
};

// One kind's fields as its JSON line holds them (in the dictionary's order, after "effect").
struct Fields {
  platform::Dictionary operator()(const fx::SignalPosted& e) const {
    platform::Dictionary d{{"name", Value(e.name)}};
    // A posted signal has no "ok" field when it succeeds, unlike the file effects below, which
    // carry it either way. A reader of the JSON has to take its absence here as success.
    if (!e.ok) {
      d.emplace("ok", Value(false));
      d.emplace("error", Value(e.error));
    }
    return d;
  }
  platform::Dictionary operator()(const fx::FileWritten& e) const {
    platform::Dictionary d{{"path", Value(e.path)}, {"ok", Value(e.ok)}};
    if (!e.ok) d.emplace("error", Value(e.error));
    return d;
  }
  platform::Dictionary operator()(const fx::FileRemoved& e) const {
    platform::Dictionary d{{"path", Value(e.path)}, {"ok", Value(e.ok)}};
    if (e.missing) d.emplace("missing", Value(true));
    if (!e.ok) d.emplace("error", Value(e.error));
    return d;
  }
  platform::Dictionary operator()(const fx::FileReadFailed& e) const {
    return {{"path", Value(e.path)}, {"ok", Value(false)}, {"error", Value(e.error)}};
  }
  platform::Dictionary operator()(const fx::UrlOpened& e) const {
    return {{"url", Value(e.url)}, {"opened", Value(e.opened)}};
  }
  platform::Dictionary operator()(const fx::ControllerPresented& e) const {
    platform::Dictionary d{{"controller", Value(e.controller)}};
    // An empty URL is kept here, although the text line leaves it out.
    if (e.url) d.emplace("url", Value(*e.url));
    if (e.reader) d.emplace("reader", Value(*e.reader));
    return d;
  }
  platform::Dictionary operator()(const fx::AlertPresented& e) const {
    platform::Array actions;
    actions.reserve(e.actions.size());
    for (const auto& a : e.actions) {
      actions.push_back(platform::Dictionary{{"title", Value(a.title)}, {"style", Value(a.style)}});
    }
    // Every key is present for every alert: an empty message, no preferred action and no popover
    // are each written as null rather than left out.
    return {{"style", Value(e.style)},
            {"title", Value(e.title)},
            {"message", e.message.empty() ? Value() : Value(e.message)},
            {"actions", Value(std::move(actions))},
            {"preferred", e.preferred ? Value(*e.preferred) : Value()},
            {"popover", e.popover ? popoverValue(*e.popover) : Value()}};
  }
  platform::Dictionary operator()(const fx::PasteboardSet& e) const {
    return {{"type", Value(e.type)}, {"value", Value(e.value)}};
  }
  platform::Dictionary operator()(const fx::WindowTinted& e) const {
    // Null stands for a cleared tint.
    return {{"color", e.color ? colorValue(*e.color) : Value()}};
  }
  platform::Dictionary operator()(const fx::TileRefreshed& e) const {
    return {{"selected", Value(e.selected)}};
  }
  platform::Dictionary operator()(const fx::SwitchRefreshed& e) const {
    platform::Dictionary d{{"identifier", Value(e.identifier)}};
    // Left out when the state is unknown; otherwise the raw number, not the "on" or "off" of the
    // text line.
    if (e.state) d.emplace("state", Value(*e.state));
    return d;
  }
  platform::Dictionary operator()(const fx::ActionChosen& e) const {
    return {{"title", Value(e.title)}};
  }
  platform::Dictionary operator()(const fx::RowsReloaded& e) const {
    return {{"pane", Value(e.pane)}};
  }
  platform::Dictionary operator()(const fx::PaneOpened& e) const {
    return {{"controller", Value(e.controller)}};
  }
  platform::Dictionary operator()(const fx::EditingEnded&) const { return {}; }
  platform::Dictionary operator()(const fx::SignalArrived& e) const {
    return {{"name", Value(e.name)}};
  }
  platform::Dictionary operator()(const fx::ServiceActed& e) const { return e.fields; }
};

// "  (after 0.5 s)": the seconds as their shortest text.
std::string delayText(double seconds) {
  // Room enough for any double, since the shortest form of one takes at most 24 characters, so the
  // error code of to_chars is not looked at. 0.5 gives "0.5" and 2.0 gives "2".
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
  return "  (after " + std::string(digits, end) + " s)";
}

}  // namespace

std::string describeEffect(const platform::Effect& effect, std::optional<double> after) {
  std::string text = std::visit(Text{}, effect);
  if (!after) return text;
  const std::string delay = delayText(*after);
  // Puts the delay before each newline, and the return adds it to the last line. The search
  // resumes past the inserted text and the newline it pushed along, or it would find the same
  // newline for ever. With the 15 characters of "  (after 0.5 s)" and a newline at 1, the newline
  // moves to 16 and the search goes on from 17.
  for (auto at = text.find('\n'); at != std::string::npos;
       at = text.find('\n', at + delay.size() + 1))
    text.insert(at, delay);
  return text + delay;
}

platform::Dictionary effectFields(const platform::Effect& effect) {
  return std::visit(Fields{}, effect);
}

std::string effectJsonLine(const platform::Effect& effect, std::optional<double> after) {
  return effectJsonLine(platform::kindOf(effect), effectFields(effect), after);
}

std::optional<double> currentEffectDelay() {
  const auto& loop = platform::RunLoop::main();
  // Delays are told only when the main loop runs on a SkippingClock. With another clock, or when
  // no timer's work is running, the effect is shown without one.
  if (!dynamic_cast<const platform::SkippingClock*>(&loop.clock())) return std::nullopt;
  // The value is rounded in milliseconds and returned in seconds: 499.7 ms becomes 500 and is
  // returned as 0.5.
  const auto delay = loop.runningTimerDelay();
  if (!delay) return std::nullopt;
  // To the millisecond: what the code asked for, less the moment between its reading the clock
  // and scheduling the work.
  return std::round(std::chrono::duration<double, std::milli>(*delay).count()) / 1000;
}

namespace {

// Shared by the sink and the functions that hold and release. A release empties the lines but
// keeps readsShown and outOfMemory, so a failed read is not shown again afterwards and a lost line
// stays known.
struct Held {
  bool holding = false;
  OutputMode mode = OutputMode::Text;  // of the held lines
  std::vector<std::string> lines;
  // The failed reads already shown: a pane reads its file once a row, and one line says it.
  std::set<std::string> readsShown;
  bool outOfMemory = false;
};
Held& held() {
  static Held h;
  return h;
}

// The effect's lines in `mode`, each to `out`.
template <class Out>
void linesOf(OutputMode mode, const platform::Effect& effect, Out out) {
  // Read while the effect is being reported, because the delay belongs to the timer running now.
  // Held lines therefore carry their delay already, and releasing them later does not alter it.
  const std::optional<double> after = currentEffectDelay();
  if (mode == OutputMode::Json) return out(effectJsonLine(effect, after));
  if (const auto* acted = std::get_if<platform::effect::ServiceActed>(&effect)) {
    // Each line is passed on by itself with its own delay, not joined as describeEffect would
    // return them, so that out gets one line a call. In JSON the same effect is a single line.
    for (const auto& line : acted->lines) out(after ? line + delayText(*after) : line);
    return;
  }
  out(describeEffect(effect, after));
}

// Text effect lines fold; --json lines are each written.
void writeEffectLine(OutputMode mode, std::string_view line) {
  if (mode == OutputMode::Text) {
    writeFoldableLine(line);
  } else {
    writeLine(line);
  }
}

}  // namespace

// Writes straight away, even while effects are held, and neither notes the effect in the ledger
// nor checks whether a read was already shown.
void showEffect(OutputMode mode, const platform::Effect& effect) {
  linesOf(mode, effect, [mode](const std::string& line) { writeEffectLine(mode, line); });
}

void holdEffects() { held().holding = true; }

// Covers both places where a line can be lost: in the sink below and in the platform before it.
bool effectLineLostToMemory() { return held().outOfMemory || platform::effectLostToMemory(); }

void releaseEffects() {
  // Holding ends before the lines go out, in the order they were reported; effects that come later
  // are written directly.
  held().holding = false;
  for (const auto& line : held().lines) writeEffectLine(held().mode, line);
  held().lines.clear();
}

void printEffects(OutputMode mode) {
  // Kept because releaseEffects takes no mode and must write the held lines in the form they were
  // made in.
  held().mode = mode;
  // The sink runs inside the platform's work, between a file's rename and its signal: a line that
  // cannot be made for lack of memory is dropped there, so that the signal is still posted.
  platform::setEffectSink([mode](const platform::Effect& e) {
    try {
      // Noted before anything can drop the line, so a repeated failed read, or one whose text
      // finds no memory, has still reached the ledger.
      commandEffects().note(e);
      // insert reports false in second when the path and error were seen before, and the line is
      // skipped. The error is part of the key, so the same file failing in another way is shown
      // again.
      if (const auto* read = std::get_if<platform::effect::FileReadFailed>(&e);
          read && !held().readsShown.insert(read->path + "\n" + read->error).second) {
        return;
      }
      linesOf(mode, e, [mode](std::string line) {
        if (held().holding) {
          held().lines.push_back(std::move(line));
        } else {
          writeEffectLine(mode, line);
        }
      });
    } catch (const std::bad_alloc&) {
      // Only running out of memory is caught; the loss is remembered so that
      // effectLineLostToMemory can tell of it.
      held().outOfMemory = true;
    }
  });
}

}  // namespace zephlo::host
