/*
 * Turns each platform effect into one line on standard output, by way of a sink that keeps the
 * chosen mode and flushes after every line.
 */
#include "EffectPrinter.h"

#include <cstdio>

#include "JsonValue.h"

namespace zephlo::host {
namespace {

std::string field(const platform::Effect& e, std::string_view key) {
  const platform::Value* v = platform::find(e.fields, key);
  if (!v) return {};
  return v->isString() ? v->asString() : platform::describe(*v);
}

// An effect with no "ok" field counts as successful; one whose "ok" has no boolean reading counts
// as failed.
bool ok(const platform::Effect& e) {
  const platform::Value* v = platform::find(e.fields, "ok");
  return !v || v->boolValue().value_or(false);
}

}  // namespace

std::string describeEffect(const platform::Effect& e) {
  if (e.kind == "signal-posted") return "posted   " + field(e, "name");
  if (e.kind == "file-written") {
    return ok(e) ? "wrote    " + field(e, "path")
                 : "write failed  " + field(e, "path") + ": " + field(e, "error");
  }
  if (e.kind == "file-removed") {
    return ok(e) ? "removed  " + field(e, "path")
                 : "remove failed  " + field(e, "path") + ": " + field(e, "error");
  }
  // Kinds without a wording of their own still show, with all their fields.
  std::string line = e.kind;
  for (const auto& [k, v] : e.fields) line += "  " + k + "=" + platform::describe(v);
  return line;
}

void printEffects(OutputMode mode) {
  platform::setEffectSink([mode](const platform::Effect& e) {
    std::string line;
    if (mode == OutputMode::Json) {
      auto j = toJson(e.fields);
      // Set after the fields, so the kind wins over a field that is itself named "effect".
      j["effect"] = e.kind;
      line = jsonLine(j);
    } else {
      line = describeEffect(e);
    }
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
}

}  // namespace zephlo::host
