// Property-list files on the device: the one place where the system reads and writes them.
//
// Every read goes through here and every write too, so the parser and the writer behind them
// can change without touching a caller. Reads accept every form the codec reads; writes produce
// XML, atomically and durably (AtomicFile.h). Files, their lock files and their temporaries
// are all resolved inside the device root, so a symlinked directory never leads outside it.
//
// A read tells content from failure. Content: the file is missing, is not a property list, or
// holds something else than a dictionary where a dictionary is wanted; a dictionary reader sees
// an empty one, and a read-modify-write replaces the file. Failure: the file is there but could
// not be read (permission, an I/O error, not a regular file, too large, out of memory); a reader
// sees what a missing file gives (the caller's defaults), and a read-modify-write refuses to
// write and changes nothing, since the file may hold the user's settings.
//
// Functions taking a std::string_view take device paths (DeviceRoot.h) and report what they did
// as effects ("file-written", "file-removed"); deliverables see only their result. An allocation
// failure inside any of them is a failure of that read or write, never an exception.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/AtomicFile.h"
#include "platform/base/Expected.h"
#include "platform/base/Value.h"

namespace platform {

enum class ReadStatus {
  Read,              // a property list: `value` holds it
  Missing,           // no file at the path
  NotAPropertyList,  // the bytes are no property list that the platform reads
  Failed,            // the file could not be read: `error` says why
};

struct PropertyListRead {
  ReadStatus status = ReadStatus::Missing;
  std::optional<Value> value;
  Error error;  // when Failed
};

// The seam, on host paths. loadPropertyListFile tells every case apart; readPropertyListFile
// gives the value only when there is one.
PropertyListRead loadPropertyListFile(const std::filesystem::path& path);
std::optional<Value> readPropertyListFile(const std::filesystem::path& path);
Expected<void> writePropertyListFile(const std::filesystem::path& path, const Value& value);

// nullopt when the file is missing, unreadable or not a property list.
std::optional<Value> readPropertyList(std::string_view devicePath);

// The file's top-level dictionary; empty when the file is missing, unreadable or holds anything
// but a dictionary (NSDictionary's initWithContentsOfFile: answering nil).
Dictionary readDictionary(std::string_view devicePath);

// The value under `key` in the file's top-level dictionary: exactly readDictionary(path) and a
// lookup, with the whole file read and checked every time, but only that value built. nullopt
// when readDictionary would give no such key.
std::optional<Value> readDictionaryValue(std::string_view devicePath, std::string_view key);

// A read of a device file that failed for the reason `err` (an errno value; ENOMEM: memory ran
// out), told as every read here tells one: a "file-read" effect saying why. For the readers of
// device files built on other parsers (StringArrayViews).
void reportFailedRead(std::string_view devicePath, int err) noexcept;

// writeToFile:atomically: with atomically true. Reports "file-written" with its outcome. A value
// the XML form cannot hold, or whose XML is larger than a reader reads, is refused as
// updateDictionary refuses it, and nothing is written.
Expected<void> writePropertyList(std::string_view devicePath, const Value& value);

// What a read-modify-write did.
struct DictionaryUpdate {
  enum class Result {
    Written,  // the file now holds the changed dictionary
    Skipped,  // the change asked for no write; the file is as it was
    Failed,   // nothing was written: `error` says why (no lock, a failed read, an entry XML
              // cannot hold, a failed write); from updateDictionary, with no reason (ENOMEM)
              // when memory ran out
  };
  Result result = Result::Failed;
  Error error;  // when Failed

  bool written() const { return result == Result::Written; }
  explicit operator bool() const { return written(); }
};

// A read-modify-write of a dictionary file under the writers' lock (FileLock.h), waiting its
// turn for it; temporaries of writers that died are removed first. `change` receives the
// file's dictionary (empty for a missing file, one that is not a property list or not a
// dictionary) and edits it in place; returning false writes nothing. A file that could not be
// read, or a lock that could not be had, fails the update before `change` runs; a changed
// dictionary holding an entry the XML form cannot hold (xmlCannotHold, XmlPropertyList.h) fails
// it before anything is written, naming the entry's key, and so does XML larger than a reader
// reads (kMaxReadFileSize), naming the key that takes the most of it.
// updateDictionary reports "file-written" for a write and for a failure; the host-path form
// reports nothing.
DictionaryUpdate updateDictionary(std::string_view devicePath,
                                  const std::function<bool(Dictionary&)>& change);
DictionaryUpdate updatePropertyListFile(const std::filesystem::path& path,
                                        const std::function<bool(Dictionary&)>& change);

namespace detail {
// updatePropertyListFile with another size limit than the readers' (for the tests, which would
// otherwise need files of the readers' limit).
DictionaryUpdate updatePropertyListFileWithin(const std::filesystem::path& path,
                                              const std::function<bool(Dictionary&)>& change,
                                              std::size_t limit);
}  // namespace detail

// removeItemAtPath: under the writers' lock, so that a write in progress can't bring the file
// back. Reports "file-removed" with its outcome; a missing file is a failed removal, as on the
// platform.
Expected<void> removePropertyList(std::string_view devicePath);

}  // namespace platform
