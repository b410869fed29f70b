#include "hosts/zephlo/EffectPrinter.h"

#include <new>
#include <set>
#include <vector>

#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/Output.h"

namespace zephlo::host {
namespace {

// A field as a line shows it: a text through printable() (a copied history line, a title from
// the bundle, a path), anything else as describe() quotes it.
std::string field(const platform::Effect& e, std::string_view key) {
  const platform::Value* v = platform::find(e.fields, key);
  if (!v) return {};
  return v->isString() ? printable(v->asString()) : platform::describe(*v);
}

bool ok(const platform::Effect& e) {
  const platform::Value* v = platform::find(e.fields, "ok");
  return !v || v->boolValue().value_or(false);
}

}  // namespace

std::string describeEffect(const platform::Effect& e) {
  if (e.kind == "signal-posted") {
    return ok(e) ? "posted   " + field(e, "name")
                 : "not posted  " + field(e, "name") + ": " + field(e, "error");
  }
  if (e.kind == "file-written") {
    return ok(e) ? "wrote    " + field(e, "path")
                 : "write failed  " + field(e, "path") + ": " + field(e, "error");
  }
  if (e.kind == "file-removed") {
    if (!ok(e)) return "remove failed  " + field(e, "path") + ": " + field(e, "error");
    return field(e, "missing") == "true" ? "nothing to remove  " + field(e, "path")
                                         : "removed  " + field(e, "path");
  }
  if (e.kind == "file-read") {
    return "read failed  " + field(e, "path") + ": " + field(e, "error");
  }
  if (e.kind == "window-tint") {
    const platform::Value* c = platform::find(e.fields, "color");
    return c && !c->isNothing() ? "tinted   window " + platform::describe(*c)
                                : std::string("cleared  window tint");
  }
  if (e.kind == "url-opened") {
    const platform::Value* opened = platform::find(e.fields, "opened");
    bool yes = opened && opened->boolValue().value_or(false);
    return "opened   " + field(e, "url") + (yes ? "" : "  (no app takes it)");
  }
  if (e.kind == "presented") {
    std::string line = "showed   " + field(e, "controller");
    if (auto url = field(e, "url"); !url.empty()) line += " on " + url;
    if (const platform::Value* r = platform::find(e.fields, "reader"); r && r->isBoolean()) {
      line += r->asBoolean() ? " (reader)" : " (not in reader mode)";
    }
    return line;
  }
  if (e.kind == "alert") {
    const bool sheet = field(e, "style") == "actionSheet";
    std::string line =
        std::string(sheet ? "sheet    " : "alert    ") + "\"" + field(e, "title") + "\"";
    if (auto m = field(e, "message"); !m.empty() && m != "nothing") line += " \"" + m + "\"";
    line += ":";
    const platform::Value* actions = platform::find(e.fields, "actions");
    const std::string preferred = field(e, "preferred");
    if (actions && actions->isArray()) {
      for (const auto& a : actions->asArray()) {
        if (!a.isDictionary()) continue;
        const auto* t = platform::find(a.asDictionary(), "title");
        const auto* st = platform::find(a.asDictionary(), "style");
        std::string title = t && t->isString() ? printable(t->asString()) : "";
        line += " [" + title;
        if (st && st->isString() && st->asString() != "default") line += ", " + st->asString();
        if (title == preferred) line += ", preferred";
        line += "]";
      }
    }
    if (const platform::Value* p = platform::find(e.fields, "popover"); p && p->isDictionary()) {
      line += "  popover " + platform::describe(*p);
    }
    return line;
  }
  if (e.kind == "action-chosen") return "chose    " + field(e, "title");
  if (e.kind == "pasteboard") return "copied   " + field(e, "value");
  if (e.kind == "tile-refreshed") {
    return std::string("redrew   tile: ") +
           (field(e, "selected") == "true" ? "selected" : "not selected");
  }
  if (e.kind == "switch-refreshed") {
    const std::string state = field(e, "state");
    return "redrew   switch " + field(e, "identifier") + ": " +
           (state == "1"    ? "on"
            : state == "0"  ? "off"
            : state.empty() ? "?"
                            : state);
  }
  std::string line = e.kind;
  for (const auto& [k, v] : e.fields) line += "  " + k + "=" + platform::describe(v);
  return line;
}

namespace {
struct Held {
  bool holding = false;
  std::vector<std::string> lines;
  std::optional<std::string> failure;
  // A read that failed: the command's failure when it writes or removes a file, before or after
  // (the change, or what it shows of it, then came from defaults rather than from the file).
  std::optional<std::string> failedRead;
  bool changedFiles = false;
  // The failed reads already shown: a pane reads its file once a row, and one line says it.
  std::set<std::string> readsShown;
  bool outOfMemory = false;
};
Held& held() {
  static Held h;
  return h;
}

// What an effect tells of the command's outcome (firstFailure).
void noteFailure(const platform::Effect& e) {
  Held& h = held();
  const bool writes = e.kind == "file-written" || e.kind == "file-removed";
  if (writes) h.changedFiles = true;
  if (h.failure || (!writes && e.kind != "signal-posted" && e.kind != "file-read")) return;
  if (ok(e)) return;
  const std::string what = e.kind == "signal-posted" ? field(e, "name") : field(e, "path");
  const std::string because = what + ": " + field(e, "error");
  if (e.kind == "file-read") {
    if (!h.failedRead) h.failedRead = "could not read " + because;
    return;
  }
  h.failure = (e.kind == "file-written"   ? "could not write "
               : e.kind == "file-removed" ? "could not remove "
                                          : "could not post ") +
              because;
}

}  // namespace

void holdEffects() { held().holding = true; }

std::optional<std::string> firstFailedRead() { return held().failedRead; }

std::optional<std::string> firstFailure() {
  const Held& h = held();
  if (!h.failure && h.changedFiles) return h.failedRead;
  return h.failure;
}

bool effectLineLostToMemory() { return held().outOfMemory || platform::effectLostToMemory(); }

void releaseEffects() {
  held().holding = false;
  for (const auto& line : held().lines) writeLine(line);
  held().lines.clear();
}

void printEffects(OutputMode mode) {
  // The sink runs inside the platform's work, between a file's rename and its signal: a line that
  // cannot be made for lack of memory is dropped there, so that the signal is still posted.
  platform::setEffectSink([mode](const platform::Effect& e) {
    try {
      noteFailure(e);
      if (e.kind == "file-read" &&
          !held().readsShown.insert(field(e, "path") + "\n" + field(e, "error")).second) {
        return;
      }
      std::string line;
      if (mode == OutputMode::Json) {
        line = effectJsonLine(e.kind, e.fields);
      } else {
        line = describeEffect(e);
      }
      if (held().holding) {
        held().lines.push_back(std::move(line));
      } else {
        writeLine(line);
      }
    } catch (const std::bad_alloc&) {
      held().outOfMemory = true;
    }
  });
}

}  // namespace zephlo::host
