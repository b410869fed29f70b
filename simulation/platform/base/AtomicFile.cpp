#include "platform/base/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/base/RootedPath.h"
#include "platform/base/UniqueFd.h"

namespace platform {
namespace {

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Whether a writer's process may still use its temporary file. A process that was killed but
// not yet reaped by its parent (a zombie) has ended: it will write nothing more.
bool writerLives(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd) return true;  // can't tell: keep its file
  char buf[512];
  const ssize_t n = ::read(fd.get(), buf, sizeof buf - 1);
  if (n <= 0) return true;
  buf[n] = '\0';
  // "pid (name) S ...": the state follows the last ')', since the name may hold one.
  const char* close = std::strrchr(buf, ')');
  if (!close || close[1] != ' ') return true;
  return close[2] != 'Z' && close[2] != 'X';
}

// mkstemp's six letters, made here because there is no mkstemp relative to a directory.
void fillRandomLetters(char* out, size_t count) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char noise[16];
  if (::getrandom(noise, count, GRND_NONBLOCK) != static_cast<ssize_t>(count)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 20) ^
                             reinterpret_cast<unsigned long long>(out);
    for (size_t i = 0; i < count; ++i) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      noise[i] = static_cast<unsigned char>(mix >> 33);
    }
  }
  for (size_t i = 0; i < count; ++i) out[i] = kLetters[noise[i] % (sizeof kLetters - 1)];
}

// Creates ".<name>.tmp-<pid>-XXXXXX" in the directory; sets tmpName.
UniqueFd makeTemporary(int dirFd, const std::string& name, std::string& tmpName) {
  const std::string prefix = "." + name + ".tmp-" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmpName = prefix + "XXXXXX";
    fillRandomLetters(tmpName.data() + prefix.size(), 6);
    UniqueFd fd(
        ::openat(dirFd, tmpName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return {};
}

// Gives the new file the owner and group of the one it replaces, as far as the writer may: a
// device's preference files stay the mobile user's when root writes them. A writer that may not
// (EPERM; EINVAL: an owner its user namespace cannot name) leaves what it may not set as it is,
// as every writer that is not root does with the owner; it could only write a file it may
// replace anyway. Any other failure (an I/O error, the owner's quota) fails the write: the file
// would change hands.
bool keepOwner(int fd, const struct stat& old) {
  const uid_t uid = old.st_uid == ::geteuid() ? static_cast<uid_t>(-1) : old.st_uid;
  const gid_t gid = old.st_gid == ::getegid() ? static_cast<gid_t>(-1) : old.st_gid;
  if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1)) return true;
  if (::fchown(fd, uid, gid) == 0) return true;
  if (errno != EPERM && errno != EINVAL) return false;
  // Not the owner, but perhaps the group: one the writer belongs to.
  if (uid == static_cast<uid_t>(-1) || gid == static_cast<gid_t>(-1)) return true;
  if (::fchown(fd, static_cast<uid_t>(-1), gid) == 0) return true;
  return errno == EPERM || errno == EINVAL;
}

}  // namespace

std::string maxReadFileSizeText() {
  if (kMaxReadFileSize % (std::size_t{1} << 30) == 0)
    return std::to_string(kMaxReadFileSize >> 30) + " GiB";
  return std::to_string(kMaxReadFileSize >> 20) + " MiB";
}

Expected<void> readWholeDescriptorInto(int fd, std::string& out, mode_t* mode) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return errorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  if (mode) *mode = st.st_mode & 07777;
  if (static_cast<std::size_t>(st.st_size) > kMaxReadFileSize) return errorFromErrno(EFBIG);
  out.clear();
  // One spare byte lets a single read see end of file when the size was right.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() > kMaxReadFileSize) return errorFromErrno(EFBIG);
      out.resize(out.size() * 2);
    }
    ssize_t n = ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorFromErrno(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A regular file's read comes up short only at its end: no second call to be told so.
    if (used < out.size()) break;
  }
  out.resize(used);
  return {};
}

Expected<void> readSmallDescriptorInto(int fd, std::string& out) {
  // Room for a file as large as the last one read into `out` and a little more: only the new
  // room is zeroed, so the reads after the first cost no more than their bytes.
  out.resize(std::max(out.size() + 1024, std::size_t{4096}));
  ssize_t n;
  do {
    // pread, not read: a FIFO or a socket refuses it instead of handing over what it holds.
    n = ::pread(fd, out.data(), out.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errorFromErrno(errno);
  // Short: the whole file, as for readWholeDescriptorInto.
  if (static_cast<std::size_t>(n) < out.size()) {
    out.resize(static_cast<std::size_t>(n));
    return {};
  }
  return readWholeDescriptorInto(fd, out);
}

Expected<std::string> readWholeDescriptor(int fd, mode_t* mode) {
  std::string out;
  ZEPHLO_TRY(readWholeDescriptorInto(fd, out, mode));
  return out;
}

Expected<std::string> readWholeFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer, nor a device for its medium.
  ZEPHLO_TRY_ASSIGN(const UniqueFd fd, openUnderRoot(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  auto bytes = readWholeDescriptor(fd.get());
  if (!bytes) return Error{path.string(), bytes.error().reason, bytes.error().code};
  return bytes;
}

WriteResult writeFileAtomicallyAt(int dirFd, const std::string& name, std::string_view bytes,
                                  const WriteOptions& options) {
  // Keep the mode, owner and group of a regular file we replace; a new file (or a symlink we
  // replace) gets 0644 and the writer's.
  mode_t mode = 0644;
  struct stat old {};
  const bool replacesFile =
      ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  if (options.mode) {
    mode = *options.mode;
  } else if (replacesFile) {
    mode = old.st_mode & 07777;
  }

  std::string tmpName;
  UniqueFd fd = makeTemporary(dirFd, name, tmpName);
  if (!fd) return errorFromErrno(errno, name);

  auto fail = [&](int e) {
    fd.reset();
    ::unlinkat(dirFd, tmpName.c_str(), 0);
    return errorFromErrno(e, name);
  };
  if (!writeAll(fd.get(), bytes)) return fail(errno);
  // Before the mode: a change of owner clears the set-user and set-group bits.
  if (replacesFile && !keepOwner(fd.get(), old)) return fail(errno);
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (options.modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, *options.modified};
    if (::futimens(fd.get(), times) != 0) return fail(errno);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  struct stat made {};
  if (options.statWritten && ::fstat(fd.get(), &made) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::renameat(dirFd, tmpName.c_str(), dirFd, name.c_str()) != 0) return fail(errno);

  struct stat written {};
  // The rename changed the file's change time; what is there now, if it is still ours.
  if (options.statWritten && (::fstatat(dirFd, name.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0 ||
                              written.st_ino != made.st_ino || written.st_dev != made.st_dev)) {
    written = made;
  }
  // Make the rename itself durable. The new file is in place whatever this returns. An O_PATH
  // descriptor can't be fsync'd (EBADF): then the directory is opened for it.
  if (::fsync(dirFd) != 0 && errno == EBADF) {
    UniqueFd dir(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
  }
  return written;
}

Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  // Open for reading, so that the directory's fsync uses it; a directory that may be searched
  // but not read is held by an O_PATH descriptor instead.
  auto parent = openParentUnderRoot(path, true, O_RDONLY);
  if (!parent && parent.error().code == EACCES) parent = openParentUnderRoot(path, true);
  if (!parent) return std::move(parent).error();
  ZEPHLO_TRY(writeFileAtomicallyAt(parent->directory.get(), parent->name, bytes));
  return {};
}

Expected<void> removeFile(const std::filesystem::path& path) {
  auto parent = openParentUnderRoot(path, false);
  if (!parent) return std::move(parent).error();
  if (::unlinkat(parent->directory.get(), parent->name.c_str(), 0) == 0) return {};
  int error = errno;
  // An empty directory goes too, as remove(3) takes it.
  if (error == EISDIR) {
    if (::unlinkat(parent->directory.get(), parent->name.c_str(), AT_REMOVEDIR) == 0) return {};
    error = errno;
  }
  return errorFromErrno(error, path.string());
}

void removeStaleTemporaries(const std::filesystem::path& path) {
  auto parent = openParentUnderRoot(path, false);
  if (!parent) return;
  removeStaleTemporariesAt(parent->directory.get(), parent->name);
}

void removeStaleTemporariesAt(int directoryFd, const std::string& name) {
  const std::string prefix = "." + name + ".tmp-";
  // The entries read straight with getdents64 into a buffer of our own: no DIR stream (which
  // costs an fstat and two fcntl calls to set up) and no std::filesystem iterator (which ends
  // the process when it runs out of memory inside its noexcept increment: a write must be able
  // to fail instead).
  // A descriptor open for reading is rewound and read; lseek fails on an O_PATH one (EBADF).
  UniqueFd opened;
  int dir = directoryFd;
  if (::lseek(directoryFd, 0, SEEK_SET) != 0) {
    opened.reset(::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!opened) return;
    dir = opened.get();
  }
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view entryName = entry->d_name;
      if (!entryName.starts_with(prefix)) continue;
      // ".<name>.tmp-<pid>-XXXXXX": the writer's process id, then the random letters.
      const std::string_view rest = entryName.substr(prefix.size());
      const auto dash = rest.find('-');
      if (dash == std::string_view::npos || dash == 0) continue;
      long pid = 0;
      bool digits = true;
      for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 4'000'000) {
          digits = false;
          break;
        }
        pid = pid * 10 + (c - '0');
      }
      if (!digits || pid <= 0 || writerLives(static_cast<pid_t>(pid))) continue;
      ::unlinkat(dir, entry->d_name, 0);
    }
  }
}

}  // namespace platform
