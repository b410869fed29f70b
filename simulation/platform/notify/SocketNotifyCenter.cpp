#include "platform/notify/SocketNotifyCenter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/base/RootedPath.h"

namespace platform {
namespace {

constexpr size_t kMaxDatagram = 4096;
// The directories from the root down to the names' directories.
constexpr const char* kNotifyComponents[] = {"var", "run", "notify"};
constexpr const char* kNotifyRelative = "var/run/notify";
// What, on a directory of a registration's path, may mean a registration came or went, or the
// path now leads elsewhere.
// How long the paths of the registrations stay still before lost ones are made again.
constexpr Nanoseconds kSettle = std::chrono::milliseconds(250);
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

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

// A socket address for a path; false when it would not fit.
bool addressOf(const std::string& path, sockaddr_un& addr, socklen_t& len) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

// The pid keeps processes apart; the random part, a registration from one made before under a
// pid since reused, and the process's own registrations from each other. From getrandom, not
// std::random_device, which probes the processor on first use: a virtual machine traps that
// probe, and every process that observes pays for it at start.
std::string uniqueSocketName() {
  unsigned long long suffix = 0;
  if (::getrandom(&suffix, sizeof suffix, GRND_NONBLOCK) != sizeof suffix) {
    // No entropy yet (early boot): the clock and a count still tell the names apart.
    static std::atomic<unsigned long long> count{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    suffix = (static_cast<unsigned long long>(now.tv_sec) << 32) ^
             static_cast<unsigned long long>(now.tv_nsec) ^ (count.fetch_add(1) << 48);
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%016llx", static_cast<int>(::getpid()), suffix);
  return buf;
}

std::string reason(const std::filesystem::path& path, int err) {
  return path.string() + ": " + std::strerror(err);
}

bool sameInode(const struct stat& st, dev_t device, ino_t inode) {
  return st.st_dev == device && st.st_ino == inode;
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

bool SocketNotifyCenter::isRegistrationName(std::string_view file) {
  const size_t dash = file.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10) return false;
  if (file.size() != dash + 17) return false;
  for (size_t i = 0; i < dash; ++i) {
    if (file[i] < '0' || file[i] > '9') return false;
  }
  for (size_t i = dash + 1; i < file.size(); ++i) {
    const char c = file[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

SocketNotifyCenter::SocketNotifyCenter(const std::filesystem::path& deviceRoot)
    : root_(deviceRoot), directory_(deviceRoot / kNotifyRelative) {
  auto opened = openHostPath(deviceRoot, O_PATH | O_DIRECTORY);
  if (opened) {
    rootFd_ = std::move(*opened);
  } else {
    rootErrno_ = opened.error().code;
  }
}

SocketNotifyCenter::~SocketNotifyCenter() {
  endObservations();
  if (inotifySource_) RunLoop::main().removeSource(inotifySource_);
  // Closing the instance drops every watch at once. Watches removed one by one first make the
  // close wait for the kernel's reaper of marks (a tick and a grace period, about 10 ms), which
  // every short command that observes would pay at exit.
  inotify_.reset();
  watchUses_.clear();
  for (auto& [name, channel] : channels_) releaseChannel(channel);
}

std::string SocketNotifyCenter::openLevels(const std::string& name, bool create,
                                           std::vector<UniqueFd>& levels) {
  levels.clear();
  if (!rootFd_) return "cannot open the device root " + reason(root_, rootErrno_);
  std::vector<std::string> components(std::begin(kNotifyComponents), std::end(kNotifyComponents));
  components.push_back(directoryNameFor(name));
  std::string relative;
  for (const auto& component : components) {
    relative += (relative.empty() ? "" : "/") + component;
    auto level = openBeneathRoot(rootFd_.get(), relative, O_PATH | O_DIRECTORY);
    if (!level && level.error().code == ENOENT && create) {
      const int parent = levels.empty() ? rootFd_.get() : levels.back().get();
      if (::mkdirat(parent, component.c_str(), 0755) != 0 && errno != EEXIST) {
        return "cannot make the directory " + reason(root_ / relative, errno);
      }
      level = openBeneathRoot(rootFd_.get(), relative, O_PATH | O_DIRECTORY);
    }
    if (!level) return reason(root_ / relative, level.error().code);
    levels.push_back(std::move(*level));
  }
  return {};
}

bool SocketNotifyCenter::watch(const std::vector<UniqueFd>& levels, std::vector<int>& watches) {
  if (!inotify_) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) return false;
  }
  std::vector<int> fds{rootFd_.get()};
  for (const auto& level : levels) fds.push_back(level.get());
  for (int fd : fds) {
    const int wd = ::inotify_add_watch(inotify_.get(), descriptorPath(fd).c_str(), kWatchMask);
    if (wd < 0) {
      const int err = errno;
      unwatch(watches);
      errno = err;
      return false;
    }
    ++watchUses_[wd];
    watches.push_back(wd);
  }
  return true;
}

void SocketNotifyCenter::unwatch(std::vector<int>& watches) {
  for (int wd : watches) {
    auto it = watchUses_.find(wd);
    if (it == watchUses_.end() || --it->second > 0) continue;
    watchUses_.erase(it);
    if (inotify_)
      ::inotify_rm_watch(inotify_.get(), wd);  // EINVAL when the directory went: nothing to do
  }
  watches.clear();
}

bool SocketNotifyCenter::takeEvents() {
  if (!inotify_) return false;
  // What changed does not matter, only that something did on one of the paths: read it all.
  alignas(inotify_event) char events[16384];
  bool any = false;
  while (::read(inotify_.get(), events, sizeof events) > 0) any = true;
  if (any) {
    for (auto& [name, registry] : registries_) registry.current = false;
  }
  return any;
}

SocketNotifyCenter::Registry* SocketNotifyCenter::registryFor(std::string_view name) {
  auto it = registries_.find(name);
  if (it != registries_.end() && it->second.current) return &it->second;
  const std::string key(name);
  const std::string relative = it != registries_.end()
                                   ? it->second.relative
                                   : std::string(kNotifyRelative) + "/" + directoryNameFor(name);
  auto opened = openBeneathRoot(rootFd_.get(), relative, O_PATH | O_DIRECTORY);
  struct stat st {};
  const int failed = !opened ? opened.error().code : ::fstat(opened->get(), &st) != 0 ? errno : 0;
  if (failed) {
    // Nobody has observed this name, or its directory is gone: nothing to keep. Any other reason
    // may hide observers: the post failed.
    if (failed != ENOENT && failed != ENOTDIR) {
      failPost("cannot open " + reason(root_ / relative, failed));
    }
    if (it != registries_.end()) {
      unwatch(it->second.watches);
      registries_.erase(it);
    }
    return nullptr;
  }
  if (it == registries_.end()) it = registries_.emplace(key, Registry{}).first;
  Registry& r = it->second;
  bool changed = r.watches.empty() ? st.st_mtim.tv_sec != r.mtime.tv_sec ||
                                         st.st_mtim.tv_nsec != r.mtime.tv_nsec || !r.settled
                                   : true;  // an event came
  if (!r.directory || !sameInode(st, r.device, r.inode)) {
    // A directory made anew holds other registrations: start over with it.
    unwatch(r.watches);
    r = Registry{};
    r.relative = relative;
    r.directory = std::move(*opened);
    r.device = st.st_dev;
    r.inode = st.st_ino;
    changed = true;
  }
  if (inotify_ && r.watches.empty()) {
    // A process that observes has its inotify instance already: watched from the root down before
    // the listing, whatever changes after it is seen, and a post needs no look at the path. One
    // that only posts (a command run once) keeps away from inotify, whose teardown costs
    // milliseconds, and looks at the path on each post instead.
    std::vector<UniqueFd> levels;
    if (openLevels(key, false, levels).empty() && watch(levels, r.watches)) changed = true;
  }
  bool complete = true;
  if (changed) {
    complete = list(r);
    // Without watches the directory's time tells of changes; one changed moments ago may change
    // again within the same timestamp, so the list is trusted only once it has been still for a
    // while.
    r.mtime = st.st_mtim;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const double age =
        double(now.tv_sec - st.st_mtim.tv_sec) + double(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    // A listing that failed is made again by the next post.
    r.settled = complete && age > 0.1;
  }
  r.current = complete && !r.watches.empty();
  return &r;
}

bool SocketNotifyCenter::list(Registry& r) {
  // Sockets still listed keep their connection; those gone are closed.
  std::map<std::string, Peer, std::less<>> connected;
  for (auto& peer : r.peers) {
    if (peer.socket) connected.emplace(peer.file, std::move(peer));
  }
  r.peers.clear();
  UniqueFd listing(::openat(r.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::unique_ptr<DIR, int (*)(DIR*)> entries(listing ? ::fdopendir(listing.get()) : nullptr,
                                              ::closedir);
  if (!entries) {
    failPost("cannot list " + reason(root_ / r.relative, errno));
    return false;
  }
  listing.release();  // the listing owns it now
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(entries.get());
    if (!entry) {
      if (errno != 0) {
        failPost("cannot list " + reason(root_ / r.relative, errno));
        return false;
      }
      break;
    }
    // Only sockets named as ours are registrations; anything else is left as it is.
    if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
    if (!isRegistrationName(entry->d_name)) continue;
    if (auto found = connected.find(std::string_view(entry->d_name)); found != connected.end()) {
      r.peers.push_back(std::move(found->second));
      connected.erase(found);
    } else {
      Peer peer;
      peer.file = entry->d_name;
      r.peers.push_back(std::move(peer));
    }
  }
  return true;
}

bool SocketNotifyCenter::connectTo(int directoryFd, Peer& peer, std::vector<Stale>& stale) {
  // The entry itself, never what a symlink names; connected to only when it is a socket.
  UniqueFd entry(::openat(directoryFd, peer.file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!entry && errno == ENOENT) {
    peer.skip = true;  // gone since the listing: its process left
    return false;
  }
  // Any other failure is this post's; the next one tries again.
  if (!entry || ::fstat(entry.get(), &st) != 0) {
    failPost("cannot reach the observer " + peer.file + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    peer.skip = true;
    return false;
  }
  peer.device = st.st_dev;
  peer.inode = st.st_ino;
  sockaddr_un addr;
  socklen_t len = 0;
  if (!addressOf(descriptorPath(entry.get()), addr, len)) {
    failPost("cannot reach the observer " + peer.file + ": " + std::strerror(ENAMETOOLONG));
    return false;
  }
  UniqueFd socket = spareSocket_
                        ? std::move(spareSocket_)
                        : UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    failPost("cannot make a socket to reach the observer " + peer.file + ": " +
             std::strerror(errno));
    return false;  // the next post tries again
  }
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
    peer.socket = std::move(socket);
    return true;
  }
  const int err = errno;
  spareSocket_ = std::move(socket);  // a failed connect leaves it unconnected, fit for the next
  if (err == ECONNREFUSED || err == ENOENT) {
    // Nobody listens on that socket any more: its process is gone.
    peer.skip = true;
    if (err == ECONNREFUSED) stale.push_back({peer.file, peer.device, peer.inode});
    return false;
  }
  failPost("cannot reach the observer " + peer.file + ": " + std::strerror(err));
  return false;
}

Expected<void> SocketNotifyCenter::post(std::string_view name) {
  if (!rootFd_) {
    return Error{std::string(name), "cannot open the device root " + reason(root_, rootErrno_),
                 rootErrno_};
  }
  if (name.size() > kMaxDatagram) {
    return Error{std::string(name), "longer than a signal may be", ENAMETOOLONG};
  }
  postFailure_.clear();
  const std::uint64_t post = ++posts_;
  std::vector<Stale> stale;
  // A list kept current by the watches goes out first and the events are read after it: a
  // registration they tell of was made before this post and gets its datagram then, so none is
  // missed, and the observers already known do not wait for the read.
  if (auto it = registries_.find(name); it != registries_.end() && it->second.current) {
    deliver(name, it->second, post, stale);
  }
  // The events were this process's observers' too: they look again on the run loop.
  if (takeEvents() && !channels_.empty()) revalidateSoon();
  Registry* r = registryFor(name);
  if (!r) return posted(name);
  deliver(name, *r, post, stale);
  // The live ones have their datagram; now the dead ones go, each only if its entry is still the
  // socket that refused. The directory changes with each removal, so the next post lists it
  // again; one that could not be removed stays passed over until then.
  const int dir = r->directory.get();
  for (const auto& s : stale) {
    struct stat st {};
    if (::fstatat(dir, s.file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
        sameInode(st, s.device, s.inode)) {
      ::unlinkat(dir, s.file.c_str(), 0);
    }
  }
  return posted(name);
}

void SocketNotifyCenter::failPost(std::string why) {
  if (postFailure_.empty()) postFailure_ = std::move(why);
}

Expected<void> SocketNotifyCenter::posted(std::string_view name) {
  if (postFailure_.empty()) return {};
  Error error{std::string(name), std::move(postFailure_)};
  postFailure_.clear();
  return error;
}

void SocketNotifyCenter::deliver(std::string_view name, Registry& r, std::uint64_t post,
                                 std::vector<Stale>& stale) {
  for (auto& peer : r.peers) {
    if (peer.skip || peer.post == post) continue;
    peer.post = post;
    if (!peer.socket && !connectTo(r.directory.get(), peer, stale)) continue;
    const ssize_t n =
        ::send(peer.socket.get(), name.data(), name.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // EAGAIN: the observer's queue is full (it is stopped or slow); it has datagrams to wake on.
    // ECONNREFUSED: the socket was closed since we connected, its process is gone.
    if (n < 0 && errno == ECONNREFUSED) {
      peer.socket.reset();
      peer.skip = true;
      stale.push_back({peer.file, peer.device, peer.inode});
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      failPost("cannot send to the observer " + peer.file + ": " + std::strerror(errno));
    }
  }
}

std::string SocketNotifyCenter::registerChannel(const std::string& name, Channel& channel) {
  // Each directory down to the name's, made where missing and resolved beneath the root again.
  std::vector<UniqueFd> levels;
  if (auto error = openLevels(name, true, levels); !error.empty()) return error;
  const auto where = root_ / kNotifyRelative / directoryNameFor(name);
  const int dir = levels.back().get();

  // Watched before the socket is bound, so that no removal after it goes unseen; until the loop
  // first waits, startWatching's look at every registration stands in for the watch.
  if (watching_) {
    if (!watch(levels, channel.watches)) return "cannot watch " + reason(where, errno);
    if (!inotifySource_) {
      inotifySource_ = RunLoop::main().addReadSource(inotify_.get(), [this] {
        if (takeEvents()) revalidateSoon();
      });
    }
  } else if (!watchingAsked_) {
    watchingAsked_ = true;
    RunLoop::main().beforeWaiting([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) startWatching();
    });
  }

  auto fail = [&](const std::string& what, int err) {
    releaseChannel(channel);
    return what + reason(where, err);
  };
  channel.socket.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!channel.socket) return fail("cannot make a socket for ", errno);
  const std::string file = uniqueSocketName();
  sockaddr_un addr;
  socklen_t len = 0;
  if (!addressOf(descriptorPath(dir, file), addr, len)) {
    return fail("cannot bind a socket in ", ENAMETOOLONG);
  }
  if (::bind(channel.socket.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
    return fail("cannot bind a socket in ", errno);
  }
  struct stat st {};
  if (::fstatat(dir, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int err = errno;
    ::unlinkat(dir, file.c_str(), 0);
    return fail("cannot bind a socket in ", err);
  }
  channel.device = st.st_dev;
  channel.inode = st.st_ino;
  channel.socketFile = file;
  channel.directory = std::move(levels.back());
  channel.source =
      RunLoop::main().addReadSource(channel.socket.get(), [this, name] { receive(name); });
  return {};
}

void SocketNotifyCenter::releaseChannel(Channel& channel) {
  if (channel.source) RunLoop::main().removeSource(channel.source);
  channel.source = 0;
  channel.socket.reset();
  if (channel.directory && !channel.socketFile.empty()) {
    // Ours only while it is still the socket we bound: a registration made anew keeps its own.
    struct stat st {};
    const int dir = channel.directory.get();
    if (::fstatat(dir, channel.socketFile.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(st, channel.device, channel.inode)) {
      ::unlinkat(dir, channel.socketFile.c_str(), 0);
    }
  }
  channel.directory.reset();
  channel.socketFile.clear();
  unwatch(channel.watches);
}

bool SocketNotifyCenter::stillRegistered(const std::string& name, const Channel& channel) const {
  const std::string path =
      std::string(kNotifyRelative) + "/" + directoryNameFor(name) + "/" + channel.socketFile;
  auto entry = openBeneathRoot(rootFd_.get(), path, O_PATH | O_NOFOLLOW);
  struct stat st {};
  return entry && ::fstat(entry->get(), &st) == 0 && S_ISSOCK(st.st_mode) &&
         sameInode(st, channel.device, channel.inode);
}

void SocketNotifyCenter::revalidateSoon() {
  // Once the paths have been still for a moment, and put off by each further event: a tree
  // being removed (the whole root, say) keeps touching these directories until it is gone, and
  // a registration made again inside it meanwhile would keep it from being removed.
  const std::uint64_t generation = ++revalidations_;
  RunLoop::main().scheduleAfter(kSettle, [this, generation, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.expired() || generation != revalidations_) return;
    // Events not read yet (a loop busy with other work) put it off as if read in time.
    if (takeEvents()) return revalidateSoon();
    revalidate();
  });
}

bool SocketNotifyCenter::rootInPlace() const {
  if (!rootFd_) return false;
  const auto atPath = statHostPath(root_);
  struct stat held {};
  // A removed directory has no links left; its inode number may already be a new one's.
  return atPath && ::fstat(rootFd_.get(), &held) == 0 && held.st_nlink > 0 &&
         sameInode(*atPath, held.st_dev, held.st_ino);
}

void SocketNotifyCenter::revalidate() {
  std::vector<std::pair<std::string, std::string>> lost;
  if (!rootInPlace()) {
    // The root went from its path: a registration made again beneath the directory we hold
    // would reach no poster on the root's path (and would keep a moved-away root from being
    // removed). All are lost until the root is back.
    const std::string error = "the device root " + root_.string() + " is gone";
    for (auto& [name, channel] : channels_) {
      if (!channel.socket) continue;
      releaseChannel(channel);
      channel.error = error;
      lost.emplace_back(name, error);
    }
    for (auto& [name, registry] : registries_) unwatch(registry.watches);
    registries_.clear();
    for (const auto& [name, why] : lost) {
      if (lossHandler_) lossHandler_(name, Error{name, why});
    }
    return;
  }
  // A registration that posters can no longer find by its path is made again. One that failed
  // stays failed: it has been reported, and trying again on every event could go on for ever.
  for (auto& [name, channel] : channels_) {
    if (!channel.socket || stillRegistered(name, channel)) continue;
    Channel fresh;
    std::string error = registerChannel(name, fresh);
    fresh.callbacks = std::move(channel.callbacks);
    fresh.error = error;
    releaseChannel(channel);
    channel = std::move(fresh);
    if (!error.empty()) lost.emplace_back(name, std::move(error));
  }
  for (const auto& [name, error] : lost) {
    if (lossHandler_) lossHandler_(name, Error{name, error});
  }
}

void SocketNotifyCenter::startWatching() {
  watching_ = true;
  std::vector<std::pair<std::string, std::string>> lost;
  for (auto& [name, channel] : channels_) {
    if (!channel.socket) continue;
    std::vector<UniqueFd> levels;
    std::string error = openLevels(name, false, levels);
    if (error.empty() && !watch(levels, channel.watches)) {
      error = "cannot watch " + reason(root_ / kNotifyRelative / directoryNameFor(name), errno);
    }
    if (!error.empty()) {
      // Gone already, or not to be watched: made again below, or reported as lost.
      if (error.rfind("cannot watch ", 0) == 0) {
        releaseChannel(channel);
        channel.error = error;
        lost.emplace_back(name, std::move(error));
      }
      continue;
    }
  }
  if (inotify_ && !inotifySource_) {
    inotifySource_ = RunLoop::main().addReadSource(inotify_.get(), [this] {
      if (takeEvents()) revalidateSoon();
    });
  }
  for (const auto& [name, error] : lost) {
    if (lossHandler_) lossHandler_(name, Error{name, error});
  }
  // Whatever went before the watches were set is seen now.
  revalidate();
}

void SocketNotifyCenter::reopenRoot() {
  auto opened = openHostPath(root_, O_PATH | O_DIRECTORY);
  const int err = opened ? 0 : opened.error().code;
  UniqueFd fresh = opened ? std::move(*opened) : UniqueFd();
  // What was found beneath the old directory belongs to it.
  for (auto& [name, registry] : registries_) unwatch(registry.watches);
  registries_.clear();
  for (auto& [name, channel] : channels_) releaseChannel(channel);
  rootFd_ = std::move(fresh);
  rootErrno_ = err;
  for (auto& [name, channel] : channels_) channel.error = registerChannel(name, channel);
}

DarwinNotifyCenter::ObserverId SocketNotifyCenter::addObserver(std::string_view name,
                                                               Callback callback) {
  auto it = channels_.find(name);
  if (it == channels_.end()) it = channels_.emplace(std::string(name), Channel{}).first;
  if (!it->second.socket) {
    // New, or failed before: try (again). The callback is kept either way, so that
    // removeObserver works; nothing arrives for it while the error stands.
    it->second.error = registerChannel(it->first, it->second);
  }
  ObserverId id = nextObserverId();
  it->second.callbacks.emplace(id, std::make_shared<const Callback>(std::move(callback)));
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
    releaseChannel(it->second);
    channels_.erase(it);
  }
}

std::string SocketNotifyCenter::registrationError(ObserverId id) const {
  auto nameIt = observerNames_.find(id);
  if (nameIt == observerNames_.end()) return {};
  auto it = channels_.find(nameIt->second);
  return it == channels_.end() ? std::string() : it->second.error;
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
    if (it == channels_.end() || !it->second.socket) return;
    std::memset(messages, 0, sizeof messages);
    for (unsigned i = 0; i < kBatch; ++i) {
      iov[i] = {buffers[i], sizeof buffers[i]};
      messages[i].msg_hdr.msg_iov = &iov[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    const int received =
        ::recvmmsg(it->second.socket.get(), messages, kBatch, MSG_DONTWAIT, nullptr);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;  // drained
    }
    for (int m = 0; m < received; ++m) {
      // Callbacks may add or remove observers, or end the channel: each runs only if it is still
      // there, and those added meanwhile wait for the next datagram.
      auto ch = channels_.find(name);
      if (ch == channels_.end()) return;
      if (ch->second.callbacks.size() == 1) {
        const auto callback = ch->second.callbacks.begin()->second;
        (*callback)(name);
        continue;
      }
      std::vector<ObserverId> ids;
      ids.reserve(ch->second.callbacks.size());
      for (const auto& [id, cb] : ch->second.callbacks) ids.push_back(id);
      for (auto id : ids) {
        ch = channels_.find(name);
        if (ch == channels_.end()) return;
        auto cb = ch->second.callbacks.find(id);
        if (cb == ch->second.callbacks.end()) continue;
        const auto callback = cb->second;
        (*callback)(name);
      }
    }
    if (received < static_cast<int>(kBatch)) return;
  }
}

}  // namespace platform
