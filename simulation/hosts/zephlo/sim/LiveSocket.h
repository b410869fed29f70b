// GET /api/live: the page's WebSocket, one a tab. Browsers keep WebSockets apart from the six
// connections they open to one host, so any number of tabs follow changes and still load and
// click. Each change is the text {"type":"change","seq":N}, the first at once; a client that
// falls behind gets only the newest. The read that is always pending notices a closed tab at
// once (and answers pings); the idle timeout's pings end a peer that is gone without a word.
#pragma once

#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/zephlo/sim/ChangeHub.h"
#include "hosts/zephlo/sim/Connections.h"
#include "hosts/zephlo/sim/PageHttp.h"

namespace zephlo::host::page {

class LiveSocket : public Subscriber, public std::enable_shared_from_this<LiveSocket> {
 public:
  LiveSocket(beast::tcp_stream stream, Connections::Slot slot, ChangeHub& hub)
      : ws_(std::move(stream)), slot_(std::move(slot)), hub_(hub) {}

  // Answers the upgrade `request` (its answer carries the content policy `policy`).
  void start(Request request, const std::string& policy);
  void changed(std::uint64_t seq) override;

 private:
  void stop(bool force);
  void close();
  void read();
  void write();

  beast::websocket::stream<beast::tcp_stream> ws_;
  Connections::Slot slot_;
  ChangeHub& hub_;
  Request request_;  // the upgrade, kept until the handshake is done
  beast::flat_buffer in_;
  std::string out_;
  std::uint64_t latest_ = 0;
  std::optional<std::uint64_t> sent_;
  bool open_ = false;
  bool writing_ = false;
  bool stopping_ = false;
};

}  // namespace zephlo::host::page
