#include "platform/plist/PropertyListFile.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/FileLock.h"
#include "platform/base/RootedPath.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"

namespace platform {
namespace {

constexpr const char* kOutOfMemory = "out of memory";
// The most a thread keeps of a one-entry read's buffer between reads.
constexpr std::size_t kKeptBufferBytes = 64 << 10;

std::string readError(int err) {
  switch (err) {
    case EISDIR:
    case EINVAL:
      return "not a regular file";
    case EFBIG:
      return "larger than " + maxReadFileSizeText();
    case ENOMEM:
      return kOutOfMemory;
    default:
      return std::strerror(err);
  }
}

// The file's bytes, or why there are none.
std::optional<std::string> readBytes(const std::filesystem::path& path, PropertyListRead& out) {
  int err = 0;
  auto bytes = readWholeFile(path, &err);
  if (bytes) return bytes;
  out.status = err == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  if (out.status == ReadStatus::Failed) out.error = readError(err);
  return std::nullopt;
}

PropertyListRead load(const std::filesystem::path& path) {
  PropertyListRead out;
  try {
    auto bytes = readBytes(path, out);
    if (!bytes) return out;
    out.value = parsePropertyListInPlace(*bytes);
    out.status = out.value ? ReadStatus::Read : ReadStatus::NotAPropertyList;
  } catch (const std::bad_alloc&) {
    out = PropertyListRead{ReadStatus::Failed, std::nullopt, kOutOfMemory};
  }
  return out;
}

void reportWrite(std::string_view devicePathText, bool ok, const std::string& error) {
  Dictionary fields{{"path", Value(devicePathText)}, {"ok", Value(ok)}};
  if (!ok) fields.emplace("error", Value(error));
  emitEffect("file-written", std::move(fields));
}

DictionaryUpdate update(const std::filesystem::path& path,
                        const std::function<bool(Dictionary&)>& change) {
  using Result = DictionaryUpdate::Result;
  try {
    // The directory is resolved once (inside the root, made when missing) for the lock, the
    // sweep of dead writers' temporaries and the write.
    auto parent = openParentUnderRoot(path, true);
    if (!parent) {
      return {Result::Failed, "cannot open the lock file " +
                                  FileLock::sideNameOf(path.filename().string()) + ": " +
                                  std::strerror(errno) + "; not written"};
    }
    const int dir = parent->directory.get();
    FileLock lock(dir, parent->name, fileLockWaitBound());
    if (!lock.held()) return {Result::Failed, lock.error() + "; not written"};
    removeStaleTemporariesAt(dir, parent->name);
    PropertyListRead current = load(path);
    if (current.status == ReadStatus::Failed) {
      return {Result::Failed, "cannot read the file: " + current.error + "; left as it was"};
    }
    Value dict = Dictionary{};
    if (current.value && current.value->isDictionary()) dict = std::move(*current.value);
    current.value.reset();
    if (!change(dict.asDictionary())) return {Result::Skipped, {}};
    // The file is written whole: an entry the XML form cannot hold, whether just set or read
    // from the file, would come back changed or not at all.
    if (auto lost = firstEntryXmlCannotHold(dict.asDictionary())) {
      return {Result::Failed, "cannot write key " + describe(Value(lost->key)) + ": " + lost->why +
                                  "; left as it was"};
    }
    WriteOutcome outcome = writeFileAtomicallyAt(dir, parent->name, serializeXml(dict));
    if (!outcome.ok) return {Result::Failed, outcome.error};
    return {Result::Written, {}};
  } catch (const std::bad_alloc&) {
    return {Result::Failed, std::string(kOutOfMemory) + "; not written"};
  }
}

}  // namespace

PropertyListRead loadPropertyListFile(const std::filesystem::path& path) { return load(path); }

std::optional<Value> readPropertyListFile(const std::filesystem::path& path) {
  return load(path).value;
}

WriteOutcome writePropertyListFile(const std::filesystem::path& path, const Value& value) {
  try {
    return writeFileAtomically(path, serializeXml(value));
  } catch (const std::bad_alloc&) {
    return {false, kOutOfMemory};
  }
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
  try {
    // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for its medium.
    UniqueFd fd = openDevicePath(devicePathText, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) return std::nullopt;
    // A pane's rebuild makes a read per row: their bytes go to one buffer per thread, kept while
    // it is of a preference file's size, so that those reads allocate nothing for them. The
    // file is read afresh every time all the same.
    thread_local std::string buffer;
    struct Trim {
      ~Trim() {
        if (buffer.capacity() > kKeptBufferBytes) std::string().swap(buffer);
      }
    } trim;
    if (!readWholeDescriptorInto(fd.get(), buffer)) return std::nullopt;
    return parsePropertyListEntryInPlace(buffer, key);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool writePropertyList(std::string_view devicePathText, const Value& value) {
  WriteOutcome outcome = writePropertyListFile(devicePath(devicePathText), value);
  reportWrite(devicePathText, outcome.ok, outcome.error);
  return outcome.ok;
}

DictionaryUpdate updateDictionary(std::string_view devicePathText,
                                  const std::function<bool(Dictionary&)>& change) {
  DictionaryUpdate outcome = update(devicePath(devicePathText), change);
  if (outcome.result != DictionaryUpdate::Result::Skipped) {
    reportWrite(devicePathText, outcome.written(), outcome.error);
  }
  return outcome;
}

DictionaryUpdate updatePropertyListFile(const std::filesystem::path& path,
                                        const std::function<bool(Dictionary&)>& change) {
  return update(path, change);
}

bool removePropertyList(std::string_view devicePathText) {
  FileLock lock(devicePath(devicePathText));
  if (!lock.held()) {
    emitEffect("file-removed", Dictionary{{"path", Value(devicePathText)},
                                          {"ok", Value(false)},
                                          {"error", Value(lock.error() + "; not removed")}});
    return false;
  }
  return NSFileManager::defaultManager().removeItemAtPath(devicePathText);
}

}  // namespace platform
