// The cross-process Darwin notify centre, with no daemon.
//
// Scope is one device root: every process that opens a SocketNotifyCenter on the same root sees
// the others' posts; processes on other roots never do. Under <root>/var/run/notify/ each
// observed name has a directory, and each observing process binds one Unix datagram socket in
// it, named "<pid>-<16 hex digits>". A post sends one datagram, without waiting, to every such
// socket in the name's directory. The list is kept between posts and each socket is reached
// through a socket of ours connected to it once; the list is read again when something changes
// on the directory's path (inotify, in a process that observes and so has it already) or when
// the directory's time changes (a process that only posts looks at the path on each post). A
// watching poster sends to those already listed before it reads the events, then to any new one
// they bring: each registration made before the post gets one datagram, and the known ones
// sooner.
//
// Nothing outside the root is ever touched. Every directory is resolved beneath the root (a
// symlink on the way is followed as a device path, inside the root), and used only through its
// descriptor: sockets are bound as "/proc/self/fd/<dir>/<name>" and reached through an O_PATH
// descriptor of the entry, opened without following a symlink, and only once fstat shows a
// socket. An entry that is not a socket of this naming (a regular file, a FIFO, a symlink, a
// foreign socket) is never connected to and never removed. A root of any length works despite
// the 108-byte limit of socket addresses.
//
// What it promises: a post never blocks, even when an observer is stopped (its full queue
// drops the datagram, and it still has earlier ones to wake on) or gone (its socket refuses,
// and the poster removes it after delivering to the live ones: a dead process's registration is
// pruned once, by the first post that finds it). Delivery runs on the main run loop of the
// observing process, once per datagram received. A registration that cannot be made is
// reported (registrationError). Each registration is watched (inotify on the directories from
// the root down to its socket): when the name's directory, one above it or the socket itself is
// removed, moved or replaced, the observer registers again once the paths have been still for
// a quarter of a second (a tree being removed is not refilled), and reports it through the loss
// handler if it cannot. When the root itself goes from its path
// (removed, or moved away), nothing is made again beneath the directory left behind: every
// registration is reported lost, and comes back with reopenRoot once a root is there again.
//
// A post fails (its Error, the first reason) when an observer may have been missed for any other
// reason than its process being gone or its queue full: the name's directory or its listing could
// not be read, an entry could not be opened, a socket could not be made, a connect or a send
// failed. It still reaches every other observer it can.
//
// What it does not promise: delivery of every post to an observer whose queue is full, or of a
// post that comes while its registration is being made again; any order between different
// names.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/DarwinNotifyCenter.h"

namespace platform {

class SocketNotifyCenter final : public DarwinNotifyCenter {
 public:
  explicit SocketNotifyCenter(const std::filesystem::path& deviceRoot);
  ~SocketNotifyCenter() override;
  SocketNotifyCenter(const SocketNotifyCenter&) = delete;
  SocketNotifyCenter& operator=(const SocketNotifyCenter&) = delete;

  Expected<void> post(std::string_view name) override;
  ObserverId addObserver(std::string_view name, Callback callback) override;
  void removeObserver(ObserverId id) override;
  std::string registrationError(ObserverId id) const override;
  void setLossHandler(LossHandler handler) override { lossHandler_ = std::move(handler); }
  void reopenRoot() override;

  // The directory that holds the registrations of this root.
  const std::filesystem::path& directory() const { return directory_; }

  // The directory name under which `name` is registered: the name itself when it is made of
  // safe characters, else percent-encoded (and shortened with a hash when long).
  static std::string directoryNameFor(std::string_view name);
  // Whether `file` is named as this centre names its sockets ("<pid>-<16 hex digits>").
  static bool isRegistrationName(std::string_view file);

 private:
  struct Channel {
    UniqueFd directory;  // O_PATH descriptor of the name's directory
    UniqueFd socket;     // invalid when the registration failed
    std::string socketFile;
    dev_t device = 0;  // the inode of our socket, to know it again
    ino_t inode = 0;
    RunLoop::SourceId source = 0;
    std::vector<int> watches;
    std::string error;
    // Shared, so that a delivery runs one without copying it, and it survives its own removal.
    std::map<ObserverId, std::shared_ptr<const Callback>> callbacks;
  };
  // A registration in a name's directory, as last listed.
  struct Peer {
    std::string file;
    UniqueFd socket;  // ours, connected to it, once a post has reached it
    dev_t device = 0;
    ino_t inode = 0;
    bool skip = false;       // not a live socket: passed over until the directory is listed again
    std::uint64_t post = 0;  // the last post that reached it
  };
  // A registration found dead, to remove once the live ones have been reached.
  struct Stale {
    std::string file;
    dev_t device;
    ino_t inode;
  };
  struct Registry {
    std::string relative;  // the name's directory, below the root
    UniqueFd directory;    // O_PATH
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<int> watches;  // none: each post looks at the path and the directory's time
    bool current = false;      // watched, and listed since the last change on its path
    timespec mtime{};
    bool settled = false;
    std::vector<Peer> peers;
  };
  Registry* registryFor(std::string_view name);
  // False when the listing failed part way (the post's failure says why).
  bool list(Registry& registry);
  // Sends `name` to each registration listed in `registry` that this post has not reached yet.
  void deliver(std::string_view name, Registry& registry, std::uint64_t post,
               std::vector<Stale>& stale);
  bool connectTo(int directoryFd, Peer& peer, std::vector<Stale>& stale);
  std::string openLevels(const std::string& name, bool create, std::vector<UniqueFd>& levels);
  bool watch(const std::vector<UniqueFd>& levels, std::vector<int>& watches);
  void unwatch(std::vector<int>& watches);
  bool takeEvents();
  std::string registerChannel(const std::string& name, Channel& channel);
  void releaseChannel(Channel& channel);
  bool stillRegistered(const std::string& name, const Channel& channel) const;
  void revalidate();
  void revalidateSoon();
  void startWatching();
  bool rootInPlace() const;
  void receive(const std::string& name);
  // The first failure of the post under way (kept), and the post's outcome from it.
  void failPost(std::string why);
  Expected<void> posted(std::string_view name);

  std::filesystem::path root_;
  std::filesystem::path directory_;
  UniqueFd rootFd_;
  int rootErrno_ = 0;
  // One inotify instance watches every directory on the paths of this process's registrations
  // and of the registries it posts to; any event there makes both look again.
  UniqueFd inotify_;
  RunLoop::SourceId inotifySource_ = 0;
  // Registrations are watched from the moment the run loop first waits: a command that only
  // drains its loop never needs to hear of a loss, and an inotify instance costs it milliseconds
  // at exit on a busy machine.
  bool watching_ = false;
  bool watchingAsked_ = false;
  std::map<int, int> watchUses_;  // inotify watch -> registrations and registries that rely on it
  UniqueFd spareSocket_;          // unconnected, for the next connect to try
  std::map<std::string, Channel, std::less<>> channels_;
  std::map<ObserverId, std::string> observerNames_;
  std::map<std::string, Registry, std::less<>> registries_;
  LossHandler lossHandler_;
  // Work queued on the run loop checks this, so a centre gone before it runs is not touched.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::uint64_t revalidations_ = 0;  // the last one asked for is the one that runs
  std::uint64_t posts_ = 0;
  std::string postFailure_;
};

}  // namespace platform
