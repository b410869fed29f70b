#include "notify/SocketNotifyCenter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxDatagram = 4096;

bool isSafe(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Address of `file` inside the directory open as dirFd; false when it would not fit.
bool addressIn(int dirFd, std::string_view file, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  int n = std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%.*s", dirFd,
                        static_cast<int>(file.size()), file.data());
  if (n < 0 || static_cast<size_t>(n) >= sizeof addr.sun_path) return false;
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + static_cast<size_t>(n) + 1);
  return true;
}

std::string uniqueSocketName() {
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%016llx", static_cast<int>(::getpid()),
                static_cast<unsigned long long>(rng()));
  return buf;
}

}  // namespace

std::string SocketNotifyCenter::directoryNameFor(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (isSafe(c) && !(i == 0 && c == '.')) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  if (out.empty()) out = "%";
  if (out.size() > 200) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
    out = out.substr(0, 150) + buf;
  }
  return out;
}

SocketNotifyCenter::SocketNotifyCenter(const std::filesystem::path& deviceRoot)
    : directory_(deviceRoot / "var/run/notify") {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  directoryFd_ = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

SocketNotifyCenter::~SocketNotifyCenter() {
  for (auto& [name, channel] : channels_) closeChannel(channel);
  for (auto& [name, registry] : registries_) {
    for (auto& peer : registry.peers) {
      if (peer.fd >= 0) ::close(peer.fd);
    }
    if (registry.fd >= 0) ::close(registry.fd);
  }
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

SocketNotifyCenter::Registry* SocketNotifyCenter::registryFor(std::string_view name) {
  auto it = registries_.find(name);
  if (it == registries_.end()) it = registries_.emplace(std::string(name), Registry{}).first;
  Registry& r = it->second;
  if (r.fd < 0) {
    r.fd =
        ::openat(directoryFd_, directoryNameFor(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r.fd < 0) return nullptr;  // nobody has ever observed this name
  }
  struct stat st {};
  if (::fstat(r.fd, &st) != 0) return nullptr;
  const bool changed = st.st_mtim.tv_sec != r.mtime.tv_sec || st.st_mtim.tv_nsec != r.mtime.tv_nsec;
  if (changed || !r.settled) {
    // Read the registrations again. A directory changed moments ago may change again within the
    // same timestamp, so the list is trusted only once its directory has been still for a while.
    // Sockets still listed keep their connection; those gone are closed.
    std::map<std::string, int, std::less<>> connected;
    for (auto& peer : r.peers) {
      if (peer.fd >= 0) connected.emplace(std::move(peer.file), peer.fd);
    }
    r.peers.clear();
    int dup = ::openat(r.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* dir = dup >= 0 ? ::fdopendir(dup) : nullptr) {
      while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        Peer peer{entry->d_name};
        if (auto it = connected.find(peer.file); it != connected.end()) {
          peer.fd = it->second;
          connected.erase(it);
        }
        r.peers.push_back(std::move(peer));
      }
      ::closedir(dir);
    } else if (dup >= 0) {
      ::close(dup);
    }
    for (auto& [file, fd] : connected) ::close(fd);
    r.mtime = st.st_mtim;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double age =
        double(now.tv_sec - st.st_mtim.tv_sec) + double(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    r.settled = age > 0.1;
  }
  return &r;
}

void SocketNotifyCenter::post(std::string_view name) {
  if (directoryFd_ < 0 || name.size() > kMaxDatagram) return;
  Registry* r = registryFor(name);
  if (!r) return;
  bool pruned = false;
  for (auto& peer : r->peers) {
    if (peer.fd < 0) {
      sockaddr_un addr;
      socklen_t len = 0;
      if (!addressIn(r->fd, peer.file, addr, len)) continue;
      peer.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (peer.fd < 0) continue;
      if (::connect(peer.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        const int err = errno;
        ::close(peer.fd);
        peer.fd = -1;
        // Nobody listens on that socket any more: its process is gone.
        if (err == ECONNREFUSED) {
          ::unlinkat(r->fd, peer.file.c_str(), 0);
          pruned = true;
        }
        continue;
      }
    }
    const ssize_t n = ::send(peer.fd, name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // EAGAIN: the observer's queue is full (it is stopped or slow); it has datagrams to wake on.
    // ECONNREFUSED: the socket was closed since we connected, its process is gone.
    if (n < 0 && errno == ECONNREFUSED) {
      ::close(peer.fd);
      peer.fd = -1;
      ::unlinkat(r->fd, peer.file.c_str(), 0);
      pruned = true;
    }
  }
  if (pruned) r->settled = false;  // read the directory again next time
}

bool SocketNotifyCenter::openChannel(const std::string& name, Channel& channel) {
  if (directoryFd_ < 0) return false;
  const std::string sub = directoryNameFor(name);
  if (::mkdirat(directoryFd_, sub.c_str(), 0755) != 0 && errno != EEXIST) return false;
  channel.directoryFd = ::openat(directoryFd_, sub.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (channel.directoryFd < 0) return false;
  channel.socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (channel.socketFd < 0) return false;
  channel.socketFile = uniqueSocketName();
  sockaddr_un addr;
  socklen_t len = 0;
  if (!addressIn(channel.directoryFd, channel.socketFile, addr, len) ||
      ::bind(channel.socketFd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
    channel.socketFile.clear();
    return false;
  }
  channel.source = RunLoop::main().addReadSource(channel.socketFd, [this, name] { receive(name); });
  return true;
}

void SocketNotifyCenter::closeChannel(Channel& channel) {
  if (channel.source) RunLoop::main().removeSource(channel.source);
  if (channel.socketFd >= 0) ::close(channel.socketFd);
  if (channel.directoryFd >= 0) {
    if (!channel.socketFile.empty()) ::unlinkat(channel.directoryFd, channel.socketFile.c_str(), 0);
    ::close(channel.directoryFd);
  }
  channel = Channel{};
}

DarwinNotifyCenter::ObserverId SocketNotifyCenter::addObserver(std::string_view name,
                                                               Callback callback) {
  auto it = channels_.find(name);
  if (it == channels_.end()) {
    it = channels_.emplace(std::string(name), Channel{}).first;
    if (!openChannel(it->first, it->second)) {
      // Keep the callback registered, so removeObserver works; nothing will arrive for it.
      closeChannel(it->second);
    }
  }
  ObserverId id = nextId_++;
  it->second.callbacks.emplace(id, std::move(callback));
  observerNames_.emplace(id, it->first);
  return id;
}

void SocketNotifyCenter::removeObserver(ObserverId id) {
  auto nameIt = observerNames_.find(id);
  if (nameIt == observerNames_.end()) return;
  auto it = channels_.find(nameIt->second);
  observerNames_.erase(nameIt);
  if (it == channels_.end()) return;
  it->second.callbacks.erase(id);
  if (it->second.callbacks.empty()) {
    closeChannel(it->second);
    channels_.erase(it);
  }
}

void SocketNotifyCenter::receive(const std::string& name) {
  // Up to a batch of datagrams in one call; a batch that comes back short has emptied the queue,
  // so no further call is needed to learn that. The contents are not needed (the socket says
  // which name it is), so small buffers do.
  constexpr unsigned kBatch = 16;
  char buffers[kBatch][64];
  iovec iov[kBatch];
  mmsghdr messages[kBatch];
  for (;;) {
    auto it = channels_.find(name);
    if (it == channels_.end() || it->second.socketFd < 0) return;
    std::memset(messages, 0, sizeof messages);
    for (unsigned i = 0; i < kBatch; ++i) {
      iov[i] = {buffers[i], sizeof buffers[i]};
      messages[i].msg_hdr.msg_iov = &iov[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int received = ::recvmmsg(it->second.socketFd, messages, kBatch, MSG_DONTWAIT, nullptr);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;  // drained
    }
    for (int m = 0; m < received; ++m) {
      // Callbacks may add or remove observers; call the ones registered now that are still
      // there.
      auto ch = channels_.find(name);
      if (ch == channels_.end()) return;
      std::vector<ObserverId> ids;
      for (const auto& [id, cb] : ch->second.callbacks) ids.push_back(id);
      for (auto id : ids) {
        ch = channels_.find(name);
        if (ch == channels_.end()) return;
        auto cb = ch->second.callbacks.find(id);
        if (cb == ch->second.callbacks.end()) continue;
        Callback callback = cb->second;
        callback(name);
      }
    }
    if (received < static_cast<int>(kBatch)) return;
  }
}

}  // namespace platform
