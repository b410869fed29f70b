#include "foundation/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether close succeeded (a late write error shows up here).
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string errorText(int err) { return std::strerror(err); }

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

bool ensureDirectory(const std::filesystem::path& dir, int* err) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *err = ec.value();
    return false;
  }
  return true;
}

// Whether a writer's process may still use its temporary file. A process that was killed but
// not yet reaped by its parent (a zombie) has ended: it will write nothing more.
bool writerLives(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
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

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error) {
  int dummy = 0;
  int& err = error ? *error : dummy;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    err = errno;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    err = errno;
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return std::nullopt;
  }
  if (static_cast<std::size_t>(st.st_size) > kMaxReadFileSize) {
    err = EFBIG;
    return std::nullopt;
  }
  std::string out;
  // One spare byte lets a single read see end of file when the size was right.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (out.size() > kMaxReadFileSize) {
        err = EFBIG;
        return std::nullopt;
      }
      out.resize(out.size() * 2);
    }
    ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    // A regular file's read comes up short only at its end: no second call to be told so.
    if (used < out.size()) break;
  }
  out.resize(used);
  err = 0;
  return out;
}

WriteOutcome writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  int err = 0;
  if (!ensureDirectory(dir, &err)) return {false, errorText(err)};

  // Keep the mode of a regular file we replace; a new file (or a symlink we replace) gets 0644.
  mode_t mode = 0644;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;

  std::string tmpl =
      (dir / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX"))
          .string();
  Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (!fd) return {false, errorText(errno)};

  auto fail = [&](int e) {
    fd.reset();
    ::unlink(tmpl.c_str());
    return WriteOutcome{false, errorText(e)};
  };
  if (!writeAll(fd.get(), bytes)) return fail(errno);
  if (::fchmod(fd.get(), mode) != 0) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(errno);

  // Make the rename itself durable. The new file is in place whatever this returns.
  Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd) ::fsync(dirFd.get());
  return {true, {}};
}

void removeStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = "." + path.filename().string() + ".tmp-";
  // readdir rather than std::filesystem's iterator, which ends the process when it runs out of
  // memory inside its noexcept increment: a write must be able to fail instead.
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    // ".<name>.tmp-<pid>-XXXXXX": the writer's process id, then mkstemp's letters.
    const std::string_view rest = name.substr(prefix.size());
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
    ::unlinkat(::dirfd(listing), entry->d_name, 0);
  }
  ::closedir(listing);
}

}  // namespace platform
