// The cross-process Darwin notify centre, with no daemon.
//
// Scope is one device root: every process that opens a SocketNotifyCenter on the same root sees
// the others' posts; processes on other roots never do. Under <root>/var/run/notify/ each
// observed name has a directory, and each observing process binds one Unix datagram socket in
// it. A post sends one datagram, without waiting, to every socket in the name's directory (the
// list is kept between posts and read again when the directory changes; each socket is reached
// through a socket of ours connected to it once, so a post resolves no path).
//
// What it promises: a post never blocks, even when an observer is stopped (its full queue
// drops the datagram, and it still has earlier ones to wake on) or gone (its socket refuses,
// and the poster removes it: a dead process's registration is pruned). Delivery runs on the main
// run loop of the observing process, once per datagram received. Socket paths are reached
// through the directory's descriptor (/proc/self/fd/N/...), so a root of any length works
// despite the 108-byte limit of socket addresses.
//
// What it does not promise: delivery of every post to an observer whose queue is full, or any
// order between different names.
#pragma once

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dispatch/RunLoop.h"
#include "notify/DarwinNotifyCenter.h"

namespace platform {

class SocketNotifyCenter final : public DarwinNotifyCenter {
 public:
  explicit SocketNotifyCenter(const std::filesystem::path& deviceRoot);
  ~SocketNotifyCenter() override;
  SocketNotifyCenter(const SocketNotifyCenter&) = delete;
  SocketNotifyCenter& operator=(const SocketNotifyCenter&) = delete;

  void post(std::string_view name) override;
  ObserverId addObserver(std::string_view name, Callback callback) override;
  void removeObserver(ObserverId id) override;

  // The directory that holds the registrations of this root.
  const std::filesystem::path& directory() const { return directory_; }

  // The directory name under which `name` is registered: the name itself when it is made of
  // safe characters, else percent-encoded (and shortened with a hash when long).
  static std::string directoryNameFor(std::string_view name);

 private:
  struct Channel {
    int directoryFd = -1;  // O_PATH descriptor of the name's directory
    int socketFd = -1;
    std::string socketFile;  // name of our socket in that directory
    RunLoop::SourceId source = 0;
    std::map<ObserverId, Callback> callbacks;
  };
  // The sockets registered for a name, as last read from its directory; nullptr when nobody
  // has ever observed it.
  struct Peer {
    std::string file;  // the socket's name in the directory
    int fd = -1;       // our socket connected to it, once a post has reached it
  };
  struct Registry {
    int fd = -1;  // the name's directory
    timespec mtime{};
    bool settled = false;
    std::vector<Peer> peers;
  };
  Registry* registryFor(std::string_view name);
  bool openChannel(const std::string& name, Channel& channel);
  void closeChannel(Channel& channel);
  void receive(const std::string& name);

  std::filesystem::path directory_;
  int directoryFd_ = -1;
  std::map<std::string, Channel, std::less<>> channels_;
  std::map<ObserverId, std::string> observerNames_;
  std::map<std::string, Registry, std::less<>> registries_;
  ObserverId nextId_ = 1;
};

}  // namespace platform
