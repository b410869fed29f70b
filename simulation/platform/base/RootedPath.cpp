#include "platform/base/RootedPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/base/DeviceRoot.h"

namespace platform {
namespace {

// Symlinks followed in one resolution before giving up, as the kernel does.
constexpr int kMaxSymlinks = 40;

std::atomic<bool> kernelResolvesInRoot{true};

std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.emplace_back(path, i, j - i);
    i = j + 1;
  }
  return parts;
}

// Whether a path's text from `from` on has no "." or ".." component and no empty one.
bool isPlainRelative(const std::string& path, size_t from) {
  size_t i = from;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const size_t n = j - i;
    if (n == 0 || (n == 1 && path[i] == '.') || (n == 2 && path[i] == '.' && path[i + 1] == '.'))
      return false;
    i = j + 1;
  }
  return true;
}

// The part of hostPath below the root, or nullopt when hostPath lies outside it.
std::optional<std::string> relativeToRoot(const std::filesystem::path& hostPath) {
  const auto& root = deviceRoot();
  // The device itself: resolving in "/" is resolving as it stands.
  if (root == "/") return std::nullopt;
  // The usual case, a path that devicePath() made: the root, a slash and plain names.
  const std::string& text = hostPath.native();
  const std::string& rootText = root.native();
  if (text.size() > rootText.size() + 1 && text.compare(0, rootText.size(), rootText) == 0 &&
      text[rootText.size()] == '/' && isPlainRelative(text, rootText.size() + 1)) {
    return text.substr(rootText.size() + 1);
  }
  auto absolute = hostPath.is_absolute() ? hostPath : std::filesystem::absolute(hostPath);
  auto rel = absolute.lexically_normal().lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  std::string relText = rel.generic_string();
  return relText == "." ? std::string() : relText;
}

UniqueFd rawOpenHostPath(const std::filesystem::path& hostPath, int flags, mode_t mode = 0);

// The root's descriptor: the one kept since the root was set, else one opened now into `owned`.
int rootDescriptor(UniqueFd& owned) {
  if (const int fd = deviceRootDescriptor(); fd >= 0) return fd;
  owned = rawOpenHostPath(deviceRoot(), O_PATH | O_DIRECTORY);
  return owned.get();
}

UniqueFd kernelOpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode);
UniqueFd walkOpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode);

UniqueFd openBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
  if (kernelResolvesInRoot.load(std::memory_order_relaxed)) {
    UniqueFd fd = kernelOpenBeneath(rootFd, relative, flags, mode);
    // ENOSYS: an older kernel; EPERM: a sandbox that filters system calls it does not know.
    if (fd || (errno != ENOSYS && errno != EPERM)) return fd;
    if (errno == ENOSYS) kernelResolvesInRoot.store(false, std::memory_order_relaxed);
  }
  return walkOpenBeneath(rootFd, relative, flags, mode);
}

// The system calls' level, below the Expected results: an invalid descriptor (or nullopt) with
// errno set, so that a look that fails on the way (ENOENT before a mkdir) costs no text.

UniqueFd kernelOpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<__u64>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  const char* path = relative.empty() ? "." : relative.c_str();
  long fd;
  do {
    fd = ::syscall(SYS_openat2, rootFd, path, &how, sizeof how);
  } while (fd < 0 && (errno == EAGAIN || errno == EINTR));
  return UniqueFd(fd < 0 ? -1 : static_cast<int>(fd));
}

UniqueFd walkOpenBeneath(int rootFd, const std::string& relative, int flags, mode_t mode) {
  std::deque<std::string> pending = componentsOf(relative);
  std::vector<UniqueFd> directories;  // those entered below the root, innermost last
  auto current = [&] { return directories.empty() ? rootFd : directories.back().get(); };
  int links = 0;
  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (!directories.empty()) directories.pop_back();  // the root's parent is the root
      continue;
    }
    const bool last = pending.empty();
    UniqueFd entry(::openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) {
      if (last && errno == ENOENT && (flags & O_CREAT))
        return UniqueFd(::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
      return {};
    }
    struct stat st;
    if (::fstat(entry.get(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
      if (last && (flags & O_NOFOLLOW)) {
        errno = ELOOP;
        return {};
      }
      if (++links > kMaxSymlinks) {
        errno = ELOOP;
        return {};
      }
      std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
      ssize_t n = ::readlinkat(current(), name.c_str(), target.data(), target.size());
      if (n < 0) return {};
      target.resize(static_cast<size_t>(n));
      if (!target.empty() && target.front() == '/') directories.clear();
      auto parts = componentsOf(target);
      pending.insert(pending.begin(), parts.begin(), parts.end());
      continue;
    }
    if (last)
      return UniqueFd(::openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return {};
    }
    directories.push_back(std::move(entry));
  }
  return UniqueFd(::openat(current(), ".", flags | O_CLOEXEC, mode));
}

UniqueFd rawOpenUnderRoot(const std::filesystem::path& hostPath, int flags, mode_t mode) {
  auto relative = relativeToRoot(hostPath);
  if (!relative) return rawOpenHostPath(hostPath, flags, mode);
  UniqueFd owned;
  const int root = rootDescriptor(owned);
  if (root < 0) return {};
  return openBeneath(root, *relative, flags, mode);
}

std::optional<RootedParent> rawOpenParentUnderRoot(const std::filesystem::path& hostPath,
                                                   bool createMissing, int directoryFlags) {
  auto relative = relativeToRoot(hostPath);
  if (!relative) {
    auto parent = hostPath.has_parent_path() ? hostPath.parent_path() : ".";
    if (createMissing) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
    }
    UniqueFd dir(::open(parent.c_str(), directoryFlags | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::nullopt;
    return RootedParent{std::move(dir), hostPath.filename().string()};
  }
  auto parts = componentsOf(*relative);
  if (parts.empty()) {
    errno = EISDIR;  // the root itself has no parent inside the root
    return std::nullopt;
  }
  std::string name = parts.back();
  parts.pop_back();
  std::string parentPath;
  for (const auto& part : parts) parentPath += (parentPath.empty() ? "" : "/") + part;

  UniqueFd owned;
  const int root = rootDescriptor(owned);
  if (root < 0) return std::nullopt;
  UniqueFd dir = openBeneath(root, parentPath, directoryFlags | O_DIRECTORY, 0);
  if (!dir && errno == ENOENT && createMissing) {
    // Make the missing directories one at a time, each resolved inside the root again.
    std::string prefix;
    UniqueFd above = openBeneath(root, "", O_PATH | O_DIRECTORY, 0);
    for (const auto& part : parts) {
      prefix += (prefix.empty() ? "" : "/") + part;
      UniqueFd next = openBeneath(root, prefix, O_PATH | O_DIRECTORY, 0);
      if (!next && errno == ENOENT && above) {
        if (::mkdirat(above.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return std::nullopt;
        next = openBeneath(root, prefix, O_PATH | O_DIRECTORY, 0);
      }
      if (!next) return std::nullopt;
      above = std::move(next);
    }
    dir = directoryFlags == O_PATH ? std::move(above)
                                   : openBeneath(root, parentPath, directoryFlags | O_DIRECTORY, 0);
  }
  if (!dir) return std::nullopt;
  return RootedParent{std::move(dir), std::move(name)};
}

UniqueFd rawOpenDevicePath(std::string_view devicePathText, int flags, mode_t mode) {
  // devicePath()'s lexical normalisation ("." and empty names dropped, ".." taking one back,
  // never above the root), kept as text: no std::filesystem::path to build and take apart.
  std::string relative;
  relative.reserve(devicePathText.size());
  std::size_t i = 0;
  while (i < devicePathText.size()) {
    std::size_t j = devicePathText.find('/', i);
    if (j == std::string_view::npos) j = devicePathText.size();
    const std::string_view part = devicePathText.substr(i, j - i);
    if (part == "..") {
      const std::size_t slash = relative.rfind('/');
      relative.resize(slash == std::string::npos ? 0 : slash);
    } else if (!part.empty() && part != ".") {
      if (!relative.empty()) relative += '/';
      relative += part;
    }
    i = j + 1;
  }
  if (deviceRoot().native() == "/") {  // the text: comparing paths would take both apart
    relative.insert(0, 1, '/');
    return UniqueFd(::open(relative.c_str(), flags | O_CLOEXEC, mode));
  }
  UniqueFd owned;
  const int root = rootDescriptor(owned);
  if (root < 0) return {};
  return openBeneath(root, relative, flags, mode);
}

UniqueFd rawOpenHostPath(const std::filesystem::path& hostPath, int flags, mode_t mode) {
  const std::string& text = hostPath.native();
  if (text.size() < PATH_MAX) return UniqueFd(::open(text.c_str(), flags | O_CLOEXEC, mode));
  UniqueFd reached;
  int at = AT_FDCWD;  // the first part, absolute or not, is taken as open(2) takes it
  std::size_t from = 0;
  for (;;) {
    if (from > 0) from = std::min(text.find_first_not_of('/', from), text.size());
    std::size_t end = text.size();
    if (end - from >= PATH_MAX) {
      end = text.rfind('/', from + PATH_MAX - 1);
      // A single name longer than the limit: no cut makes it openable.
      if (end == std::string::npos || end <= from) {
        errno = ENAMETOOLONG;
        return {};
      }
    }
    std::string part = text.substr(from, end - from);
    if (end == text.size()) {
      if (part.empty()) part = ".";  // a path that ends in a slash names the directory reached
      return UniqueFd(::openat(at, part.c_str(), flags | O_CLOEXEC, mode));
    }
    UniqueFd next(::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next) return {};
    reached = std::move(next);
    at = reached.get();
    from = end + 1;
  }
}

UniqueFd rawMakeHostDirectories(const std::filesystem::path& hostPath) {
  UniqueFd dir = rawOpenHostPath(hostPath, O_PATH | O_DIRECTORY);
  if (dir || errno != ENOENT) return dir;
  // One name at a time from where the path starts, each made when missing.
  const std::string& text = hostPath.native();
  UniqueFd current(::open(text.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!current) return {};
  for (const auto& part : componentsOf(text)) {
    UniqueFd next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next && errno == ENOENT) {
      if (::mkdirat(current.get(), part.c_str(), 0755) != 0 && errno != EEXIST) return {};
      next.reset(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (!next) return {};
    current = std::move(next);
  }
  return current;
}

// A descriptor, or the Error of the errno that the call before left.
// The path is text that the caller holds, so that a success builds nothing.
Error failedAt(std::string_view path) {
  const int e = errno;
  return errorFromErrno(e, std::string(path));
}

Expected<UniqueFd> opened(UniqueFd fd, std::string_view path) {
  if (fd) return fd;
  return failedAt(path);
}

}  // namespace

namespace detail {

Expected<UniqueFd> openBeneathByKernel(int rootFd, const std::string& relative, int flags,
                                       mode_t mode) {
  return opened(kernelOpenBeneath(rootFd, relative, flags, mode), relative);
}

Expected<UniqueFd> openBeneathByWalk(int rootFd, const std::string& relative, int flags,
                                     mode_t mode) {
  return opened(walkOpenBeneath(rootFd, relative, flags, mode), relative);
}

}  // namespace detail

Expected<UniqueFd> openUnderRoot(const std::filesystem::path& hostPath, int flags, mode_t mode) {
  return opened(rawOpenUnderRoot(hostPath, flags, mode), hostPath.native());
}

Expected<RootedParent> openParentUnderRoot(const std::filesystem::path& hostPath,
                                           bool createMissing, int directoryFlags) {
  auto parent = rawOpenParentUnderRoot(hostPath, createMissing, directoryFlags);
  if (!parent) return failedAt(hostPath.native());
  return std::move(*parent);
}

Expected<UniqueFd> openDevicePath(std::string_view devicePathText, int flags, mode_t mode) {
  return opened(rawOpenDevicePath(devicePathText, flags, mode), devicePathText);
}

Expected<UniqueFd> openBeneathRoot(int rootFd, const std::string& relative, int flags,
                                   mode_t mode) {
  return opened(openBeneath(rootFd, relative, flags, mode), relative);
}

Expected<UniqueFd> openHostPath(const std::filesystem::path& hostPath, int flags, mode_t mode) {
  return opened(rawOpenHostPath(hostPath, flags, mode), hostPath.native());
}

Expected<struct stat> statHostPath(const std::filesystem::path& hostPath) {
  struct stat st {};
  if (hostPath.native().size() < PATH_MAX) {
    if (::stat(hostPath.c_str(), &st) != 0) return failedAt(hostPath.native());
    return st;
  }
  UniqueFd fd = rawOpenHostPath(hostPath, O_PATH, 0);
  if (!fd || ::fstat(fd.get(), &st) != 0) return failedAt(hostPath.native());
  return st;
}

Expected<UniqueFd> makeHostDirectories(const std::filesystem::path& hostPath) {
  return opened(rawMakeHostDirectories(hostPath), hostPath.native());
}

std::string descriptorPath(int fd, const std::string& name) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (!name.empty()) path += "/" + name;
  return path;
}

}  // namespace platform
