// One HTTP connection of the page server: its requests one after another, each checked before
// its body is read (who asks, the path, the method, the body's type and size), then answered or
// handed on as a live channel. A request is answered only once it is whole; every refusal ends
// the connection once it is answered: the page itself is never refused, so keeping the socket
// would only hold a place of the cap for a client that misuses it. Server's thread only.
#pragma once

#include <optional>
#include <string>

#include "hosts/zephlo/sim/Connections.h"
#include "hosts/zephlo/sim/PageHttp.h"
#include "hosts/zephlo/sim/PageRoutes.h"

namespace zephlo::host::page {

class PageServer;

class PageConnection {
 public:
  // Serves the connection until it ends, holding its place `slot` of the cap.
  static awaitable<void> serve(tcp::socket socket, Connections::Slot slot, PageServer& server);

  PageConnection(const PageConnection&) = delete;
  PageConnection& operator=(const PageConnection&) = delete;

 private:
  using Parser = http::request_parser<http::string_body>;
  // A request let in: where it goes.
  struct Target {
    Route route;
    std::string path;
  };

  PageConnection(tcp::socket socket, Connections::Slot slot, PageServer& server);
  awaitable<void> run();
  // Each false (or nothing) when the connection ends there, refused or gone.
  awaitable<bool> readHeader(Parser& parser);
  awaitable<std::optional<Target>> admit(Parser& parser);
  awaitable<bool> readBody(Parser& parser);
  awaitable<bool> respond(Parser& parser, const Target& target);
  awaitable<void> refuse(unsigned version, http::status status, std::string message,
                         const char* allow = nullptr);

  beast::tcp_stream stream_;
  PageServer& server_;
  beast::flat_buffer buffer_;
  // A connection that has sent nothing yet has only a moment to start: silent sockets do not
  // hold the connection cap.
  bool first_ = true;
  bool answering_ = false;  // between a whole request and the end of its answer
  Connections::Slot slot_;  // last: it goes first, and its closer with it
};

}  // namespace zephlo::host::page
