// GET /api/events: the page's changes as server-sent events, for scripts and tools (event
// `change`, data: the sequence; a comment every 15 s). Its socket is watched by a read that
// ends the stream the moment the client goes; a write that does not leave in time ends it too.
#pragma once

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/zephlo/sim/ChangeHub.h"
#include "hosts/zephlo/sim/Connections.h"
#include "hosts/zephlo/sim/PageHttp.h"

namespace zephlo::host::page {

class EventStream : public Subscriber, public std::enable_shared_from_this<EventStream> {
 public:
  EventStream(tcp::socket socket, Connections::Slot slot, ChangeHub& hub);

  // Sends the answer's header and the first event; `version` is the request's HTTP version.
  void start(const std::string& policy, unsigned version);
  void changed(std::uint64_t seq) override;

 private:
  void chunk(const std::string& data);
  void watch();
  void tick();
  void flush();
  void stop(bool force);
  void end();

  tcp::socket socket_;
  Connections::Slot slot_;
  ChangeHub& hub_;
  asio::steady_timer keepAlive_;
  asio::steady_timer deadline_;
  std::array<char, 512> scratch_{};
  std::string pending_;
  std::string out_;
  std::uint64_t latest_ = 0;
  std::uint64_t sent_ = 0;
  bool writing_ = false;
  bool stopping_ = false;
  bool last_ = false;
  bool ended_ = false;
  bool chunked_ = true;
};

}  // namespace zephlo::host::page
