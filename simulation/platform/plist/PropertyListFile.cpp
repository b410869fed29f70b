#include "platform/plist/PropertyListFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/FileLock.h"
#include "platform/base/RootedPath.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"

namespace platform {
namespace {

constexpr const char* kOutOfMemory = "out of memory";
// The most a thread keeps of a one-entry read's buffer between reads.
constexpr std::size_t kKeptBufferBytes = 64 << 10;

// A limit as a person reads it: "128 MiB", or bytes for a limit that is no whole MiB.
std::string limitText(std::size_t limit) {
  if (limit == kMaxReadFileSize) return maxReadFileSizeText();
  if (limit % (std::size_t{1} << 20) == 0) return std::to_string(limit >> 20) + " MiB";
  return std::to_string(limit) + " bytes";
}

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

// A lock not had, told as the reason a write was refused.
Error notWritten(Error failed) {
  failed.reason += "; not written";
  return failed;
}

// What a read of these bytes (or of none) tells.
PropertyListRead parsed(Expected<std::string> bytes) {
  PropertyListRead out;
  if (!bytes) {
    const int err = bytes.error().code;
    out.status = err == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    if (out.status == ReadStatus::Failed) out.error = Error{{}, readError(err), err};
    return out;
  }
  out.value = parsePropertyListInPlace(*bytes);
  out.status = out.value ? ReadStatus::Read : ReadStatus::NotAPropertyList;
  return out;
}

PropertyListRead load(const std::filesystem::path& path) {
  try {
    return parsed(readWholeFile(path));
  } catch (const std::bad_alloc&) {
    return PropertyListRead{ReadStatus::Failed, std::nullopt, Error{{}, kOutOfMemory, ENOMEM}};
  }
}

// The file `name` in the directory open at dir, as load() reads it, and the mode of the regular
// file read (the one a write keeps). A symlink at the name is read as load() reads it, by its
// path inside the root, and gives no mode: a write replaces it with a new file.
PropertyListRead loadAt(int dir, const std::string& name, const std::filesystem::path& path,
                        std::optional<mode_t>& mode) {
  try {
    // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for its medium.
    UniqueFd fd(
        ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd && errno == ELOOP) return load(path);
    if (!fd) return parsed(errorFromErrno(errno, path.string()));
    mode_t seen = 0;
    auto bytes = readWholeDescriptor(fd.get(), &seen);
    if (bytes) mode = seen;
    return parsed(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return PropertyListRead{ReadStatus::Failed, std::nullopt, Error{{}, kOutOfMemory, ENOMEM}};
  }
}

// The bytes every write of a property list puts in its file, once they are known to read back:
// no entry the XML form cannot hold (named by its key), and no more bytes than a reader reads
// (the limit a parameter for the tests' sake). The reason ends with what became of the file.
Expected<std::string> xmlToWrite(const Value& value, std::size_t limit, std::string_view left) {
  const std::string tail = "; " + std::string(left);
  if (value.isDictionary()) {
    if (auto lost = firstEntryXmlCannotHold(value.asDictionary())) {
      return Error{{}, "cannot write key " + describe(Value(lost->key)) + ": " + lost->why + tail};
    }
  } else if (auto lost = xmlCannotHold(value)) {
    return Error{{}, "cannot write the value: " + *lost + tail};
  }
  std::string xml = serializeXml(value);
  if (xml.size() > limit) {
    std::string why = "cannot write the file: its XML would be " + std::to_string(xml.size()) +
                      " bytes, larger than the " + limitText(limit) + " a reader reads";
    if (value.isDictionary()) {
      if (auto key = largestXmlEntry(value.asDictionary())) {
        why += " (the most of it under key " + describe(Value(*key)) + ")";
      }
    }
    return Error{{}, why + tail, EFBIG};
  }
  return xml;
}

DictionaryUpdate update(const std::filesystem::path& path,
                        const std::function<bool(Dictionary&)>& change, std::size_t limit) {
  using Result = DictionaryUpdate::Result;
  try {
    // The directory is resolved once (inside the root, made when missing) for the lock, the
    // sweep of dead writers' temporaries and the write.
    // Open for reading, so that the sweep and the directory's fsync use it too; a directory that
    // may be searched but not read is held by an O_PATH descriptor, as the others are.
    auto parent = openParentUnderRoot(path, true, O_RDONLY);
    if (!parent && parent.error().code == EACCES) parent = openParentUnderRoot(path, true);
    if (!parent) {
      const std::string side = FileLock::sideNameOf(path.filename().string());
      const int e = parent.error().code;
      return {Result::Failed,
              Error{side,
                    "cannot open the lock file " + side + ": " + std::strerror(e) + "; not written",
                    e, ErrorKind::System}};
    }
    const int dir = parent->directory.get();
    auto lock = FileLock::take(dir, parent->name, fileLockWaitBound());
    if (!lock) return {Result::Failed, notWritten(std::move(lock).error())};
    removeStaleTemporariesAt(dir, parent->name);
    WriteOptions options;
    PropertyListRead current = loadAt(dir, parent->name, path, options.mode);
    if (current.status == ReadStatus::Failed) {
      Error failed = std::move(current.error);
      failed.reason = "cannot read the file: " + failed.message() + "; left as it was";
      return {Result::Failed, std::move(failed)};
    }
    Value dict = Dictionary{};
    if (current.value && current.value->isDictionary()) dict = std::move(*current.value);
    current.value.reset();
    if (!change(dict.asDictionary())) return {Result::Skipped, {}};
    // The file is written whole: an entry the XML form cannot hold, whether just set or read
    // from the file, would come back changed or not at all, and a file past the read limit
    // would not be read at all.
    auto xml = xmlToWrite(dict, limit, "left as it was");
    if (!xml) return {Result::Failed, std::move(xml).error()};
    auto written = writeFileAtomicallyAt(dir, parent->name, *xml, options);
    if (!written) return {Result::Failed, std::move(written).error()};
    return {Result::Written, {}};
  } catch (const std::bad_alloc&) {
    return {Result::Failed, Error{{}, std::string(kOutOfMemory) + "; not written", ENOMEM}};
  }
}

}  // namespace

PropertyListRead loadPropertyListFile(const std::filesystem::path& path) { return load(path); }

std::optional<Value> readPropertyListFile(const std::filesystem::path& path) {
  return load(path).value;
}

Expected<void> writePropertyListFile(const std::filesystem::path& path, const Value& value) {
  try {
    auto xml = xmlToWrite(value, kMaxReadFileSize, "not written");
    if (!xml) return Error{path.string(), xml.error().reason, xml.error().code};
    ZEPHLO_TRY(writeFileAtomically(path, *xml));
    return {};
  } catch (const std::bad_alloc&) {
    return Error{path.string(), kOutOfMemory, ENOMEM};
  }
}

namespace {

// A device path's read that failed: told as a "file-read" effect, so that a host knows a change
// made after it was made without the file's contents.
void reportFailedRead(std::string_view devicePathText, const std::string& why) noexcept {
  try {
    reportFileReadFailed(devicePathText, why);
  } catch (const std::bad_alloc&) {
    noteEffectLost();
  }
}

}  // namespace

void reportFailedRead(std::string_view devicePathText, int err) noexcept {
  try {
    reportFailedRead(devicePathText, readError(err));
  } catch (const std::bad_alloc&) {
    noteEffectLost();
  }
}

std::optional<Value> readPropertyList(std::string_view devicePathText) {
  PropertyListRead read;
  try {
    read = load(devicePath(devicePathText));
  } catch (const std::bad_alloc&) {
    read = PropertyListRead{ReadStatus::Failed, std::nullopt, Error{{}, kOutOfMemory, ENOMEM}};
  }
  if (read.status == ReadStatus::Failed) reportFailedRead(devicePathText, read.error.message());
  return std::move(read.value);
}

Dictionary readDictionary(std::string_view devicePathText) {
  auto value = readPropertyList(devicePathText);
  if (!value || !value->isDictionary()) return {};
  return std::move(value->asDictionary());
}

std::optional<Value> readDictionaryValue(std::string_view devicePathText, std::string_view key) {
  try {
    // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for its medium.
    auto fd = openDevicePath(devicePathText, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd) {
      const int e = fd.error().code;
      if (e != ENOENT) reportFailedRead(devicePathText, readError(e));
      return std::nullopt;
    }
    // A pane's rebuild makes a read per row, on the main thread: their bytes go to one buffer,
    // kept while it is of a preference file's size, so that those reads allocate nothing for
    // them. The file is read afresh every time all the same. Other threads read into their own.
    // Not a thread_local: registering its destructor may fail for lack of memory, which glibc
    // answers by ending the process.
    static std::string mainBuffer;
    std::string ownBuffer;
    std::string& buffer = ::gettid() == ::getpid() ? mainBuffer : ownBuffer;
    struct Trim {
      std::string& buffer;
      ~Trim() {
        if (buffer.capacity() > kKeptBufferBytes) std::string().swap(buffer);
      }
    } trim{buffer};
    if (auto read = readSmallDescriptorInto(fd->get(), buffer); !read) {
      reportFailedRead(devicePathText, readError(read.error().code));
      return std::nullopt;
    }
    return parsePropertyListEntryInPlace(buffer, key);
  } catch (const std::bad_alloc&) {
    reportFailedRead(devicePathText, kOutOfMemory);
    return std::nullopt;
  }
}

Expected<void> writePropertyList(std::string_view devicePathText, const Value& value) {
  Expected<void> written;
  try {
    written = writePropertyListFile(devicePath(devicePathText), value);
  } catch (const std::bad_alloc&) {
    written = Error{{}, kOutOfMemory, ENOMEM};
  }
  reportFileWritten(devicePathText, written);
  return written;
}

DictionaryUpdate updateDictionary(std::string_view devicePathText,
                                  const std::function<bool(Dictionary&)>& change) {
  DictionaryUpdate outcome;
  try {
    outcome = update(devicePath(devicePathText), change, kMaxReadFileSize);
  } catch (const std::bad_alloc&) {
    outcome.result = DictionaryUpdate::Result::Failed;
    outcome.error = Error{};  // the reason is told without making a text of it
    outcome.error.code = ENOMEM;
  }
  if (outcome.result != DictionaryUpdate::Result::Skipped) {
    try {
      reportFileWritten(devicePathText,
                        outcome.written() ? Expected<void>()
                                          : Error{{},
                                                  outcome.error.reason.empty()
                                                      ? std::string(kOutOfMemory) + "; not written"
                                                      : outcome.error.message()});
    } catch (const std::bad_alloc&) {
      noteEffectLost();
    }
  }
  return outcome;
}

DictionaryUpdate updatePropertyListFile(const std::filesystem::path& path,
                                        const std::function<bool(Dictionary&)>& change) {
  return update(path, change, kMaxReadFileSize);
}

namespace detail {

DictionaryUpdate updatePropertyListFileWithin(const std::filesystem::path& path,
                                              const std::function<bool(Dictionary&)>& change,
                                              std::size_t limit) {
  return update(path, change, limit);
}

}  // namespace detail

Expected<void> removePropertyList(std::string_view devicePathText) {
  Expected<void> removed;
  try {
    const std::filesystem::path path = devicePath(devicePathText);
    auto lock = FileLock::take(path);
    if (lock) {
      removed = removeFile(path);
    } else {
      Error failed = std::move(lock).error();
      failed.path = path.string();
      failed.reason += "; not removed";
      removed = std::move(failed);
    }
  } catch (const std::bad_alloc&) {
    removed = Error{{}, kOutOfMemory, ENOMEM};  // short enough to need no allocation
  }
  reportFileRemoved(devicePathText, removed);
  return removed;
}

}  // namespace platform
