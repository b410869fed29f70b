#include "hosts/zephlo/Device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "hosts/zephlo/Sha256.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/DirectoryListing.h"
#include "platform/base/FileLock.h"
#include "platform/base/RootedPath.h"
#include "platform/base/UniqueFd.h"
#include "platform/foundation/NSBundle.h"
#include "platform/notify/SocketNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "zephlo/BuildInfo.h"

namespace zephlo::host {
namespace fs = std::filesystem;
using platform::Dictionary;
using platform::UniqueFd;
using platform::Value;

namespace {

// What the installer left: any write, rename, replacement or chmod changes one of these.
struct FileIdentity {
  std::int64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t changed = 0;  // change time, ns since the epoch
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

struct InstalledFile {
  std::string sha256;
  FileIdentity identity;
};
using Record = std::map<std::string, InstalledFile>;  // by path below the root
using Manifest = std::map<std::string, std::string>;  // path below the tree -> SHA-256

std::string errorText(int e) { return std::strerror(e); }

// A failure of the installer, said in full by its text (the root is named where it matters).
Error failure(std::string text, int code = 0) { return Error{{}, std::move(text), code}; }

// A path below a tree, as the manifest and the record hold them: relative, no "." or "..".
bool isTreePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  for (const auto& part : fs::path(path)) {
    if (part == "." || part == ".." || part.empty()) return false;
  }
  return true;
}

// "<64 hex digits>  <path>" lines, as sha256sum prints them.
std::optional<Manifest> parseManifest(std::string_view text) {
  Manifest out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    if (line.size() < 67 || line.substr(64, 2) != "  ") return std::nullopt;
    const std::string_view hash = line.substr(0, 64);
    if (hash.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    const std::string_view path = line.substr(66);
    if (!isTreePath(path)) return std::nullopt;
    out.emplace(std::string(path), std::string(hash));
  }
  return out;
}

// A staged file, read whole, with its mode and time.
struct StagedFile {
  std::string bytes;
  struct stat st {};
};

Expected<StagedFile> readStaged(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  StagedFile out;
  if (!fd || ::fstat(fd.get(), &out.st) != 0) {
    const int e = errno;
    return Error{path.string(), "cannot read " + path.string() + ": " + errorText(e), e};
  }
  auto bytes = platform::readWholeDescriptor(fd.get());
  if (!bytes) {
    return Error{path.string(), "cannot read " + path.string() + ": " + bytes.error().message(),
                 bytes.error().code};
  }
  out.bytes = std::move(*bytes);
  return out;
}

// A digest that could not be made, as the installer tells it.
Error cannotHash(const Error& why) {
  return Error{{}, "cannot hash the deliverables: " + why.message(), why.code};
}

// Without a manifest: every staged file, hashed.
Expected<void> hashTree(const fs::path& staged, const std::string& rel, Manifest& out) {
  const fs::path dir = rel.empty() ? staged : staged / rel;
  auto entries = platform::listDirectory(dir);
  if (!entries) return Error{dir.string(), "cannot list " + dir.string(), entries.error().code};
  for (const auto& entry : *entries) {
    const std::string path = rel.empty() ? entry.name : rel + "/" + entry.name;
    if (entry.isDirectory) {
      ZEPHLO_TRY(hashTree(staged, path, out));
      continue;
    }
    if (!entry.isRegularFile) continue;
    ZEPHLO_TRY_ASSIGN(const StagedFile file, readStaged(staged / path));
    auto hash = sha256Hex(file.bytes);
    if (!hash) return cannotHash(hash.error());
    out.emplace(path, *hash);
  }
  return {};
}

// The record: one entry per installed file, keyed by its path below the root, so that the check
// of a module as it loads builds that module's entry only.
Value recordValue(const Record& record) {
  Dictionary files;
  for (const auto& [path, file] : record) {
    files.emplace(path, Value(Dictionary{{"sha256", Value(file.sha256)},
                                         {"inode", Value(file.identity.inode)},
                                         {"size", Value(file.identity.size)},
                                         {"changed", Value(file.identity.changed)}}));
  }
  return files;
}

std::optional<InstalledFile> parseRecordEntry(const Value& entry) {
  if (!entry.isDictionary()) return std::nullopt;
  const Dictionary& d = entry.asDictionary();
  const Value* sha = platform::find(d, "sha256");
  const Value* inode = platform::find(d, "inode");
  const Value* size = platform::find(d, "size");
  const Value* changed = platform::find(d, "changed");
  auto integer = [](const Value* v) { return v && v->isInteger() && !v->isUnsignedInteger(); };
  if (!sha || !sha->isString() || !integer(inode) || !integer(size) || !integer(changed)) {
    return std::nullopt;
  }
  return InstalledFile{sha->asString(),
                       {inode->asInteger(), size->asInteger(), changed->asInteger()}};
}

std::optional<Record> parseRecord(std::string_view bytes) {
  auto value = platform::parsePropertyList(bytes);
  if (!value || !value->isDictionary()) return std::nullopt;
  Record out;
  for (const auto& [path, entry] : value->asDictionary()) {
    auto file = isTreePath(path) ? parseRecordEntry(entry) : std::nullopt;
    if (!file) return std::nullopt;  // not a record this installer wrote: none
    out.emplace(path, std::move(*file));
  }
  return out;
}

std::optional<std::string> readRecordBytes(int rootFd) {
  UniqueFd fd(::openat(rootFd, kInstallRecordName,
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  auto bytes = platform::readWholeDescriptor(fd.get());
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<Record> readRecord(int rootFd) {
  auto bytes = readRecordBytes(rootFd);
  if (!bytes) return std::nullopt;
  return parseRecord(*bytes);
}

// The directory `rel` below the root, entered without following any symlink. With `make`,
// missing directories are made, and a symlink or other non-directory where one belongs is
// removed (the link itself, never what it names) and a directory made in its place.
// The Error's reason is said without what was being done, which the caller puts before it.
Expected<UniqueFd> openTreeDirectory(int rootFd, const fs::path& rel, bool make) {
  UniqueFd current(::openat(rootFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) {
    const int e = errno;
    return platform::errorFromErrno(e);
  }
  fs::path walked;
  for (const auto& part : rel) {
    const std::string name = part.string();
    walked /= part;
    for (int attempt = 0;; ++attempt) {
      UniqueFd next(
          ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next) {
        current = std::move(next);
        break;
      }
      const int e = errno;
      if (!make || attempt == 2 || (e != ENOENT && e != ENOTDIR && e != ELOOP)) {
        return Error{walked.string(), walked.string() + ": " + errorText(e), e};
      }
      if (e != ENOENT && ::unlinkat(current.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
        const int why = errno;
        return Error{
            walked.string(),
            "cannot remove " + walked.string() + ", which is not a directory: " + errorText(why),
            why};
      }
      if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        const int why = errno;
        return Error{walked.string(), "cannot make " + walked.string() + ": " + errorText(why),
                     why};
      }
    }
  }
  return current;
}

// The installed file at `rel` as it is now, reached without following a symlink; nullopt when
// it is missing or not a regular file.
std::optional<FileIdentity> identityInTree(int rootFd, const std::string& rel) {
  const fs::path path(rel);
  auto dir = openTreeDirectory(rootFd, path.parent_path(), false);
  struct stat st {};
  if (!dir || ::fstatat(dir->get(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return identityOf(st);
}

// A file that could not be installed, as the installer tells it.
Error cannotInstall(const std::string& rel, const Error& why) {
  return Error{rel, "cannot install " + rel + ": " + why.message(), why.code};
}

Expected<InstalledFile> installFile(int rootFd, const fs::path& staged, const std::string& rel) {
  ZEPHLO_TRY_ASSIGN(const StagedFile file, readStaged(staged / rel));
  auto hash = sha256Hex(file.bytes);
  if (!hash) return cannotHash(hash.error());
  const fs::path path(rel);
  auto opened = openTreeDirectory(rootFd, path.parent_path(), true);
  if (!opened) return cannotInstall(rel, opened.error());
  const UniqueFd dir = std::move(opened).value();
  platform::WriteOptions options;
  options.mode = file.st.st_mode & 07777;
  options.modified = file.st.st_mtim;
  options.statWritten = true;
  // An install killed inside this file's write left its temporary; the record was not written
  // then, so this install comes to the same file and clears it (under the installer's lock).
  platform::removeStaleTemporariesAt(dir.get(), path.filename().string());
  auto written =
      platform::writeFileAtomicallyAt(dir.get(), path.filename().string(), file.bytes, options);
  if (!written) return cannotInstall(rel, written.error());
  return InstalledFile{*hash, identityOf(*written)};
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The record as this process last read or wrote it, for the checks of the modules it loads.
std::mutex recordMutex;
std::optional<Record> cachedRecord;

fs::path recordPath(const fs::path& root) { return root / kInstallRecordName; }

// The root's directory, opened beneath itself: a root of any length opens.
Expected<UniqueFd> openRoot(const fs::path& root) {
  return platform::openUnderRoot(root, O_PATH | O_DIRECTORY);
}

// Whether the root holds the staged build: one stat of the record, one of the manifest. The
// root is the device root (installDeliverables), so the record is found from its descriptor.
bool upToDate(const fs::path& root) {
  struct stat record {};
  struct stat manifest {};
  const int rootFd = root == platform::deviceRoot() ? platform::deviceRootDescriptor() : -1;
  return rootFd >= 0 && ::fstatat(rootFd, kInstallRecordName, &record, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(record.st_mode) && ::stat(stagedManifest().c_str(), &manifest) == 0 &&
         S_ISREG(manifest.st_mode) && sameTime(record.st_mtim, manifest.st_mtim);
}

// Brings the installed tree to the staged build: installs what is missing, differs from the
// build or was changed since it was installed, and rewrites the record. Under the record's lock,
// so that commands starting together on a fresh root install once.
Expected<void> syncTree(const fs::path& root, bool evenIfUpToDate) {
  const fs::path staged = stagedDeviceTree();
  std::error_code ec;
  if (!fs::is_directory(staged, ec)) {
    return failure("the built deliverables are missing (looked in " + staged.string() + ")");
  }
  auto lock = platform::FileLock::take(recordPath(root));
  if (!lock) {
    Error failed = std::move(lock).error();
    failed.reason = "cannot install the deliverables: " + failed.reason;
    return failed;
  }
  // Another command may have done it while this one waited for the lock.
  if (!evenIfUpToDate && upToDate(root)) return {};

  std::optional<Manifest> manifest;
  struct stat manifestStat {};
  const bool haveManifest =
      ::stat(stagedManifest().c_str(), &manifestStat) == 0 && S_ISREG(manifestStat.st_mode);
  if (haveManifest) {
    if (auto text = platform::readWholeFile(stagedManifest())) manifest = parseManifest(*text);
    if (!manifest) return failure("the manifest " + stagedManifest().string() + " cannot be read");
  } else {
    manifest.emplace();
    ZEPHLO_TRY(hashTree(staged, {}, *manifest));
  }

  auto openedRoot = openRoot(root);
  if (!openedRoot) {
    const int e = openedRoot.error().code;
    return failure("cannot open the device root " + root.string() + ": " + errorText(e), e);
  }
  const UniqueFd rootFd = std::move(openedRoot).value();
  const Record old = readRecord(rootFd.get()).value_or(Record{});
  Record now;
  for (const auto& [rel, hash] : *manifest) {
    auto it = old.find(rel);
    if (it != old.end() && it->second.sha256 == hash &&
        identityInTree(rootFd.get(), rel) == it->second.identity) {
      now.emplace(rel, it->second);
      continue;
    }
    ZEPHLO_TRY_ASSIGN(InstalledFile installed, installFile(rootFd.get(), staged, rel));
    now.emplace(rel, std::move(installed));
  }
  // Files of an older build that this one lacks go, if they are still as they were installed.
  for (const auto& [rel, file] : old) {
    if (now.count(rel) || identityInTree(rootFd.get(), rel) != file.identity) continue;
    const fs::path path(rel);
    if (auto dir = openTreeDirectory(rootFd.get(), path.parent_path(), false))
      ::unlinkat(dir->get(), path.filename().c_str(), 0);
  }

  platform::WriteOptions options;
  options.mode = 0644;
  if (haveManifest) options.modified = manifestStat.st_mtim;
  platform::removeStaleTemporariesAt(rootFd.get(), kInstallRecordName);
  auto written = platform::writeFileAtomicallyAt(rootFd.get(), kInstallRecordName,
                                                 platform::serializeXml(recordValue(now)), options);
  if (!written) {
    return failure("cannot write the install record: " + written.error().message(),
                   written.error().code);
  }
  std::lock_guard<std::mutex> guard(recordMutex);
  cachedRecord = std::move(now);
  return {};
}

const Record* recordForChecks(const fs::path& root) {
  if (!cachedRecord) {
    if (auto rootFd = openRoot(root)) cachedRecord = readRecord(rootFd->get());
  }
  return cachedRecord ? &*cachedRecord : nullptr;
}

// The record's entry for one file, the rest of the record left unbuilt; nullopt when the record
// or the entry is missing or not as the installer writes it.
std::optional<InstalledFile> recordedEntry(const fs::path& root, const std::string& key) {
  auto rootFd = openRoot(root);
  auto bytes = rootFd ? readRecordBytes(rootFd->get()) : std::nullopt;
  if (!bytes) return std::nullopt;
  auto entry = platform::parsePropertyListEntryInPlace(*bytes, key);
  return entry ? parseRecordEntry(*entry) : std::nullopt;
}

// The module check (platform::setModuleCheck): a recorded module loads only as it was installed.
Expected<UniqueFd> checkModule(const fs::path& hostPath, UniqueFd opened,
                               const struct stat& openedStat) {
  const fs::path& root = platform::deviceRoot();
  const fs::path rel = hostPath.lexically_normal().lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return opened;  // not in the device
  const std::string key = rel.generic_string();
  {
    std::lock_guard<std::mutex> guard(recordMutex);
    // The usual case, a module as it was installed, reads its own entry only; anything else
    // (another identity, no entry, no record) is settled on the whole record.
    if (!cachedRecord) {
      if (auto entry = recordedEntry(root, key); entry && entry->identity == identityOf(openedStat))
        return opened;
    }
    if (const Record* record = recordForChecks(root)) {
      auto it = record->find(key);
      if (it == record->end()) return opened;  // not the installer's: loaded as it is
      if (it->second.identity == identityOf(openedStat)) return opened;
    }
  }
  // Changed since it was installed, or no record to tell: put the build back, then load it.
  ZEPHLO_TRY(syncTree(root, true));
  ZEPHLO_TRY_ASSIGN(UniqueFd fresh,
                    platform::openUnderRoot(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat st {};
  if (::fstat(fresh.get(), &st) != 0) {
    const int e = errno;
    return platform::errorFromErrno(e, hostPath.string());
  }
  std::lock_guard<std::mutex> guard(recordMutex);
  if (!cachedRecord) return fresh;
  auto it = cachedRecord->find(key);
  if (it == cachedRecord->end()) return fresh;
  if (it->second.identity != identityOf(st)) {
    return Error{hostPath.string(), "changed again while it was being reinstalled"};
  }
  return fresh;
}

// The module repair: a bundle or module the installer put there is missing (removed, or a
// directory on its way replaced by a symlink that leads nowhere in the root).
bool repairModule(const fs::path& hostPath) {
  const fs::path& root = platform::deviceRoot();
  const fs::path rel = hostPath.lexically_normal().lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return false;
  const std::string key = rel.generic_string();
  {
    std::lock_guard<std::mutex> guard(recordMutex);
    if (const Record* record = recordForChecks(root)) {
      bool installed = false;
      for (auto it = record->lower_bound(key);
           !installed && it != record->end() && it->first.starts_with(key); ++it) {
        installed = it->first.size() == key.size() || it->first[key.size()] == '/';
      }
      if (!installed) return false;
    }
  }
  return syncTree(root, true).hasValue();
}

}  // namespace

Expected<fs::path> chooseDeviceRoot(const std::optional<std::string>& rootOption) {
  // An empty root is a slip (an unset variable in a script), never a wish for the default: taken
  // as no root, it would install into and write the person's own device instead.
  if (rootOption) {
    if (rootOption->empty()) {
      return failure("--root is empty; give a directory, or leave the option out for the default");
    }
    return fs::path(*rootOption);
  }
  if (const char* env = std::getenv("ZEPHLO_ROOT")) {
    if (!*env) {
      return failure(
          "ZEPHLO_ROOT is set but empty; give it a directory, or unset it for the default");
    }
    return fs::path(env);
  }
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "zephlo/device";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local/share/zephlo/device";
}

fs::path stagedDeviceTree() {
  // Found once, with string steps for the usual "../" of the relative path: the general
  // normalisation of a path is a noticeable part of a start.
  static const fs::path tree = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::string dir = exe.parent_path().string();
    // zephlo-sim lives in the private folder, which holds the staged tree.
    std::string_view rel = exe.filename() == "zephlo-sim" ? "device" : ZEPHLO_STAGE_DIR_FROM_BINDIR;
    while (rel.starts_with("../") && dir.size() > 1 && dir.front() == '/') {
      dir.erase(std::max<std::size_t>(dir.rfind('/'), 1));
      rel.remove_prefix(3);
    }
    const fs::path joined = fs::path(dir) / rel;
    const bool plain = rel.find("./") == std::string_view::npos && !rel.starts_with("..") &&
                       dir.find("/.") == std::string::npos && dir.find("//") == std::string::npos;
    return plain ? joined : joined.lexically_normal();
  }();
  return tree;
}

fs::path stagedManifest() {
  static const fs::path manifest = stagedDeviceTree().native() + ".manifest";
  return manifest;
}

Expected<void> installDeliverables(const fs::path& root) {
  if (upToDate(root)) return {};
  return syncTree(root, false);
}

Expected<void> openDevice(const fs::path& root) {
  // Through descriptors, so that a root of any length is made and checked.
  auto made = platform::makeHostDirectories(root);
  if (!made) {
    const int e = made.error().code;
    if (e == ENOTDIR) return failure(root.string() + " is not a directory");
    return failure("cannot create the device root " + root.string() + ": " + errorText(e), e);
  }
  if (::access(platform::descriptorPath(made->get()).c_str(), W_OK) != 0)
    return failure("the device root " + root.string() + " is not writable", errno);
  platform::setDeviceRoot(root);
  ZEPHLO_TRY(installDeliverables(platform::deviceRoot()));
  platform::setModuleCheck(checkModule, repairModule);
  platform::setDarwinNotifyCenter(
      std::make_unique<platform::SocketNotifyCenter>(platform::deviceRoot()));
  return {};
}

}  // namespace zephlo::host
