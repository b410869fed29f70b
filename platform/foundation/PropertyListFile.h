// Property-list files on the device: the one place where the system reads and writes them.
//
// Every read goes through readPropertyListFile and every write through writePropertyListFile, so
// the parser and the writer behind them can change without touching a caller. Reads accept every
// form the codec reads; writes produce XML, atomically and durably (AtomicFile.h).
//
// Functions taking a std::string_view take device paths (DeviceRoot.h) and report what they did
// as effects ("file-written", "file-removed"); deliverables see only their result.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "foundation/AtomicFile.h"
#include "foundation/Value.h"

namespace platform {

// The seam, on host paths.
std::optional<Value> readPropertyListFile(const std::filesystem::path& path);
WriteOutcome writePropertyListFile(const std::filesystem::path& path, const Value& value);

// nullopt when the file is missing, unreadable or not a property list.
std::optional<Value> readPropertyList(std::string_view devicePath);

// The file's top-level dictionary; empty when the file is missing, unreadable or holds anything
// but a dictionary (NSDictionary's initWithContentsOfFile: answering nil).
Dictionary readDictionary(std::string_view devicePath);

// The value under `key` in the file's top-level dictionary: exactly readDictionary(path) and a
// lookup, with the whole file read and checked every time, but only that value built. nullopt
// when readDictionary would give no such key.
std::optional<Value> readDictionaryValue(std::string_view devicePath, std::string_view key);

// writeToFile:atomically: with atomically true. Reports "file-written" with its outcome.
bool writePropertyList(std::string_view devicePath, const Value& value);

// A read-modify-write of a dictionary file, serialised against other processes by FileLock.
// `change` receives the file's dictionary as readDictionary gives it and edits it in place;
// returning false writes nothing. Returns whether a write happened and succeeded.
bool updateDictionary(std::string_view devicePath, const std::function<bool(Dictionary&)>& change);

}  // namespace platform
