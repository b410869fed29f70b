// zephlo prefs show: the three shared files as a person wants to read them.
#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/Output.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"

namespace zephlo::host {
namespace {

using platform::Dictionary;
using platform::Value;

// What a reader of the file gets, and why.
struct FileState {
  std::string path;
  std::string state;  // "missing", "ok", "unreadable", "not a dictionary"
  Dictionary dict;
};

FileState inspect(std::string_view devicePath) {
  FileState out{std::string(devicePath), "missing", {}};
  // One read, resolved in the root as every reader resolves it: "missing" only when the read
  // found no file, never when the look itself failed.
  auto read = platform::loadPropertyListFile(platform::devicePath(devicePath));
  switch (read.status) {
    case platform::ReadStatus::Missing:
      return out;
    case platform::ReadStatus::NotAPropertyList:
    case platform::ReadStatus::Failed:
      out.state = "unreadable";
      return out;
    case platform::ReadStatus::Read:
      break;
  }
  if (!read.value || !read.value->isDictionary()) {
    out.state = "not a dictionary";
  } else {
    out.state = "ok";
    out.dict = std::move(read.value->asDictionary());
  }
  return out;
}

bool matchesType(const Value& v, KeyType type) {
  switch (type) {
    case KeyType::Boolean:
      return v.isBoolean();
    case KeyType::Integer:
      return v.isInteger();
    case KeyType::Real:
      return v.isReal() || v.isInteger();
    case KeyType::Text:
      return v.isString();
  }
  return false;
}

std::string stateNote(const FileState& f) {
  if (f.state == "ok") return "";
  if (f.state == "missing") return "  (missing: every key reads its default)";
  return "  (" + f.state + ": reads as empty)";
}

void printText(const FileState& domain, const FileState& bt, const FileState& history) {
  writeLinef("Preference domain  %s%s", domain.path.c_str(), stateNote(domain).c_str());
  for (const auto& key : kPreferenceKeys) {
    const Value* stored = platform::find(domain.dict, key.name);
    std::string value =
        stored ? platform::describe(*stored)
               : (key.hasDefault ? platform::describe(key.defaultValue()) : std::string("(empty)"));
    std::string mark = stored ? "stored" : "default";
    if (stored && !matchesType(*stored, key.type)) {
      mark += " (" + std::string(keyTypeName(key.type)) + " expected)";
    }
    writeLinef("  %-14s %-8s %-24s %s", std::string(key.name).c_str(),
               std::string(keyTypeName(key.type)).c_str(), value.c_str(), mark.c_str());
  }
  bool headed = false;
  for (const auto& [k, v] : domain.dict) {
    if (preferenceKeyNamed(k)) continue;
    if (!headed) writeLine("  keys outside the key table:");
    headed = true;
    writeLinef("  %-14s %s", printable(k).c_str(), platform::describe(v).c_str());
  }

  writeLine("");
  writeLinef("Bluetooth trust list  %s%s", bt.path.c_str(),
             bt.state == "missing" ? "  (missing: no device is trusted)" : stateNote(bt).c_str());
  for (const auto& [k, v] : bt.dict) {
    writeLinef("  %s  %s", printable(k).c_str(), platform::describe(v).c_str());
  }
  if (bt.state == "ok" && bt.dict.empty()) writeLine("  (no entries)");

  writeLine("");
  writeLinef("History log  %s%s", history.path.c_str(),
             history.state == "missing" ? "  (missing: no history)" : stateNote(history).c_str());
  const Value* lines = platform::find(history.dict, kHistoryKey);
  if (lines && lines->isArray()) {
    size_t i = 0;
    for (const auto& line : lines->asArray()) {
      writeLinef("  %4zu  %s", i++,
                 (line.isString() ? printable(line.asString()) : platform::describe(line)).c_str());
    }
    if (lines->asArray().empty()) writeLine("  (no lines)");
  } else if (history.state == "ok") {
    writeLine("  (no \"History\" array)");
  }
  for (const auto& [k, v] : history.dict) {
    if (k != kHistoryKey)
      writeLinef("  other key %s: %s", printable(k).c_str(), platform::describe(v).c_str());
  }
}

JsonObjectLine fileJson(const FileState& f) {
  return {{"path", Value(f.path)}, {"state", Value(f.state)}};
}

void printJson(const FileState& domain, const FileState& bt, const FileState& history) {
  auto domainJson = fileJson(domain);
  std::vector<JsonObjectLine> keysJson;
  keysJson.reserve(std::size(kPreferenceKeys));
  for (const auto& key : kPreferenceKeys) {
    const Value* stored = platform::find(domain.dict, key.name);
    keysJson.push_back({{"key", Value(std::string(key.name))},
                        {"type", Value(std::string(keyTypeName(key.type)))},
                        {"value", stored ? *stored : key.defaultValue()},
                        {"default", key.defaultValue()},
                        {"stored", Value(stored != nullptr)}});
  }
  domainJson.add("keys", keysJson);
  Dictionary unknown;
  for (const auto& [k, v] : domain.dict) {
    if (!preferenceKeyNamed(k)) unknown.emplace(k, v);
  }
  domainJson.add("unknown", Value(std::move(unknown)));

  auto btJson = fileJson(bt);
  btJson.add("entries", Value(bt.dict));

  auto historyJson = fileJson(history);
  const Value* lines = platform::find(history.dict, kHistoryKey);
  historyJson.add("lines", lines && lines->isArray() ? *lines : Value(platform::Array{}));
  Dictionary others = history.dict;
  others.erase(std::string(kHistoryKey));
  historyJson.add("other", Value(std::move(others)));

  JsonObjectLine out;
  out.add("domain", domainJson).add("bluetooth", btJson).add("history", historyJson);
  writeLine(out.line());
}

Outcome runPrefsShow(const GlobalOptions& options) {
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  const auto domain = inspect(kPreferenceDomainPath);
  const auto bt = inspect(kBluetoothTrustListPath);
  const auto history = inspect(kHistoryLogPath);
  if (options.json) {
    printJson(domain, bt, history);
  } else {
    printText(domain, bt, history);
  }
  return Outcome::done();
}

}  // namespace

void addPrefsCommand(CLI::App& app, CommandTable& table) {
  CLI::App* prefs = app.add_subcommand("prefs", "The shared preference files");
  prefs->require_subcommand(1);
  CLI::App* show = prefs->add_subcommand(
      "show",
      "Print the preference domain (each key, stored or default), the Bluetooth trust "
      "list and the history log");
  table.add(show, runPrefsShow);
}

}  // namespace zephlo::host
