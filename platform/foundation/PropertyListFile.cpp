/*
 * Reads and writes property-list files by joining whole-file I/O to the codec. Device-path
 * functions resolve the path and then use the host-path pair, except the single-key read, which
 * hands the bytes to its own parser. Device-path writes end in one helper that also emits the
 * effect.
 */
#include "foundation/PropertyListFile.h"

#include "foundation/DeviceRoot.h"
#include "foundation/Effects.h"
#include "foundation/FileLock.h"
#include "foundation/PropertyListCodec.h"

namespace platform {

std::optional<Value> readPropertyListFile(const std::filesystem::path& path) {
  auto bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return parsePropertyListInPlace(*bytes);
}

WriteOutcome writePropertyListFile(const std::filesystem::path& path, const Value& value) {
  return writeFileAtomically(path, serializeXml(value));
}

std::optional<Value> readPropertyList(std::string_view devicePathText) {
  return readPropertyListFile(devicePath(devicePathText));
}

Dictionary readDictionary(std::string_view devicePathText) {
  auto value = readPropertyList(devicePathText);
  if (!value || !value->isDictionary()) return {};
  return std::move(value->asDictionary());
}

std::optional<Value> readDictionaryValue(std::string_view devicePathText, std::string_view key) {
  auto bytes = readWholeFile(devicePath(devicePathText));
  if (!bytes) return std::nullopt;
  return parsePropertyListEntryInPlace(*bytes, key);
}

namespace {

// Takes both paths because the write needs the host path, while the effect must show the device
// path.
bool writeAndReport(std::string_view devicePathText, const std::filesystem::path& hostPath,
                    const Value& value) {
  WriteOutcome outcome = writePropertyListFile(hostPath, value);
  Dictionary fields{{"path", Value(devicePathText)}, {"ok", Value(outcome.ok)}};
  if (!outcome.ok) fields.emplace("error", Value(outcome.error));
  emitEffect("file-written", std::move(fields));
  return outcome.ok;
}

}  // namespace

bool writePropertyList(std::string_view devicePathText, const Value& value) {
  return writeAndReport(devicePathText, devicePath(devicePathText), value);
}

bool updateDictionary(std::string_view devicePathText,
                      const std::function<bool(Dictionary&)>& change) {
  const auto hostPath = devicePath(devicePathText);
  FileLock lock(hostPath);  // not held after its bounded wait: go on, unlocked
  // Only the lock holder may clean up: without the lock, a temporary found here could belong to
  // another process that is still writing.
  if (lock.held()) removeStaleTemporaries(hostPath);
  // Starts as an empty dictionary, so a missing file, or one holding another type, is edited as if
  // empty and asDictionary() below is valid.
  Value dict = Dictionary{};
  if (auto current = readPropertyListFile(hostPath); current && current->isDictionary()) {
    dict = std::move(*current);
  }
  // The read, the change and the write all happen before the lock goes out of scope, so no other
  // holder can write in between.
  if (!change(dict.asDictionary())) return false;
  return writeAndReport(devicePathText, hostPath, dict);
}

}  // namespace platform
