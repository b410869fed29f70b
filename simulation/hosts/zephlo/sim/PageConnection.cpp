/*
 * Runs one HTTP connection as a coroutine, taking each request through header, admission, body and
 * answer. Each request gets a new parser, while `buffer_` lasts as long as the connection and
 * carries bytes read ahead into the next request. A step that fails sends its refusal, if the
 * client can still be told, and its false or empty result ends run(). A live channel takes the
 * socket and the slot with it, so nothing here may use either afterwards.
 */
#include "hosts/zephlo/sim/PageConnection.h"

#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>

#include "hosts/zephlo/sim/EventStream.h"
#include "hosts/zephlo/sim/LiveSocket.h"
#include "hosts/zephlo/sim/PageServer.h"
#include "hosts/zephlo/sim/PageTransport.h"
#include "hosts/zephlo/sim/RequestChecks.h"

namespace zephlo::host::page {

awaitable<void> PageConnection::serve(tcp::socket socket, Connections::Slot slot,
                                      PageServer& server) {
  // Lives in this coroutine's frame until run() is done, which keeps the `this` held by its closer
  // valid.
  PageConnection connection(std::move(socket), std::move(slot), server);
  co_await connection.run();
}

PageConnection::PageConnection(tcp::socket socket, Connections::Slot slot, PageServer& server)
    : stream_(std::move(socket)), server_(server), slot_(std::move(slot)) {
  slot_.onStop([this](bool force) {
    // A gentle stop leaves an answer alone, and respond() checks stopping() itself before it
    // sends. Otherwise closing the socket makes the pending operation fail, and run() ends.
    if (answering_ && !force) return;
    beast::error_code ignored;
    stream_.socket().close(ignored);
  });
}

awaitable<void> PageConnection::run() {
  for (;;) {
    if (server_.stopping()) co_return;
    Parser parser;
    if (!co_await readHeader(parser)) co_return;
    const std::optional<Target> target = co_await admit(parser);
    if (!target) co_return;
    if (!co_await readBody(parser)) co_return;
    if (!co_await respond(parser, *target)) co_return;
  }
}

awaitable<bool> PageConnection::readHeader(Parser& parser) {
  beast::error_code ec;
  // Bytes left in the buffer are the start of a request sent early, so there is nothing to wait
  // for.
  if (buffer_.size() == 0) {
    if (first_) {
      stream_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(server_.options().silentTimeout)));
    } else {
      stream_.expires_after(kIdleTimeout);
    }
    const std::size_t n = co_await stream_.async_read_some(buffer_.prepare(4096), awaitInto(ec));
    if (ec) co_return false;
    buffer_.commit(n);
  }
  first_ = false;
  // One deadline for header and body together, as readBody() sets no new one: a header that takes
  // 7 of the 10 seconds leaves 3 for the body.
  stream_.expires_after(kRequestTimeout);
  parser.header_limit(kMaxHeader);
  // The body's size is checked once the header has said who asks (a limit here would be
  // checked against Content-Length first).
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  co_await http::async_read_header(stream_, buffer_, parser, awaitInto(ec));
  if (!ec) co_return true;
  if (ec == http::error::header_limit) {
    co_await refuse(11, http::status::request_header_fields_too_large,
                    "the request's header is larger than 16 KiB");
  } else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
             ec != http::error::end_of_stream && ec != http::error::partial_message) {
    // Only parse errors get here: socket errors and timeouts have another category, and the two
    // codes left out mean that the client went. The refusal goes out as HTTP/1.1 because the
    // header did not parse far enough to rely on its version.
    co_await refuse(11, http::status::bad_request, "not an HTTP request: " + ec.message());
  }
  co_return false;
}

awaitable<std::optional<PageConnection::Target>> PageConnection::admit(Parser& parser) {
  Request& req = parser.get();
  const unsigned version = req.version();
  // One Host, and (HTTP/1.1) one at all: which of two would be the one checked is not for
  // this server to guess.
  const auto hosts = req.count(http::field::host);
  // `version` is 11 for HTTP/1.1 and 10 for HTTP/1.0, so a 1.0 request without a Host passes here
  // and meets hostAllowed() with an empty name.
  if (hosts > 1 || (hosts == 0 && version >= 11)) {
    co_await refuse(
        version, http::status::bad_request,
        hosts > 1 ? "the request names more than one Host" : "an HTTP/1.1 request needs a Host");
    co_return std::nullopt;
  }
  // Only requests that come from the page itself.
  const std::string host(req[http::field::host]);
  const std::string origin(req[http::field::origin]);
  if (!hostAllowed(host, server_.options().listen, server_.port()) ||
      !(origin.empty() || origin == "http://" + host)) {
    co_await refuse(version, http::status::forbidden, "refused: this page answers only itself");
    co_return std::nullopt;
  }
  // Decoded, and cut at the query, before the route is chosen: "/api/%73tate?x=1" goes where
  // "/api/state" goes.
  const auto path = targetPath(req.target());
  if (!path) {
    co_await refuse(version, http::status::bad_request, "the request's target is not a path");
    co_return std::nullopt;
  }
  const Route route = routeOf(*path);
  if (!route.takes(req.method())) {
    co_await refuse(version, http::status::method_not_allowed,
                    std::string("this path takes ") + route.allow(), route.allow());
    co_return std::nullopt;
  }
  if (route.kind == Route::action) {
    // With neither, HTTP takes the request to have no body. An explicit length of 0 passes, and is
    // answered later as a body that is not JSON.
    if (!parser.chunked() && !parser.content_length()) {
      co_await refuse(version, http::status::length_required,
                      "an action needs a Content-Length (or a chunked body)");
      co_return std::nullopt;
    }
    if (!isJsonType(req[http::field::content_type])) {
      co_await refuse(version, http::status::unsupported_media_type,
                      "actions are JSON (Content-Type: application/json)");
      co_return std::nullopt;
    }
  }
  co_return Target{route, *path};
}

awaitable<bool> PageConnection::readBody(Parser& parser) {
  if (!parser.chunked() && parser.content_length().value_or(0) == 0) co_return true;
  Request& req = parser.get();
  const unsigned version = req.version();
  // Checked before the 100 Continue below, so a client that waits for it is not asked for a body
  // that would be refused. Exactly 65536 bytes are still accepted.
  if (parser.content_length() && *parser.content_length() > kMaxBody) {
    co_await refuse(version, http::status::payload_too_large, "the body is larger than 64 KiB");
    co_return false;
  }
  // Replaces the open limit set in readHeader(); it matters for chunked bodies, which declare no
  // length ahead.
  parser.body_limit(kMaxBody);
  beast::error_code ec;
  // Such a client may hold its body back until it gets this interim answer, and the read below
  // would wait for it in vain.
  if (version >= 11 && lower(req[http::field::expect]) == "100-continue") {
    http::response<http::empty_body> go{http::status::continue_, version};
    co_await http::async_write(stream_, go, awaitInto(ec));
    if (ec) co_return false;
  }
  co_await http::async_read(stream_, buffer_, parser, awaitInto(ec));
  if (ec == http::error::body_limit) {
    co_await refuse(version, http::status::payload_too_large, "the body is larger than 64 KiB");
    co_return false;
  }
  if (ec) {
    if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
        ec != http::error::partial_message) {
      co_await refuse(version, http::status::bad_request, "the body is malformed: " + ec.message());
    }
    co_return false;
  }
  co_return true;
}

// The whole request is here: a live channel takes the connection over, any other request is
// answered, and the connection goes on if both sides keep it alive.
awaitable<bool> PageConnection::respond(Parser& parser, const Target& target) {
  Request& req = parser.get();
  const unsigned version = req.version();
  // From here a gentle stop no longer closes the socket, so the answer can finish.
  answering_ = true;
  if (target.route.kind == Route::live) {
    if (!beast::websocket::is_upgrade(req)) {
      co_await refuse(version, http::status::upgrade_required,
                      "this path is a WebSocket (Upgrade: websocket)");
      co_return false;
    }
    stream_.expires_never();
    // start() puts the channel's closer in place of the one that points at this object. Nothing
    // suspends between the move and that call, so a stop cannot run the old closer on a stream
    // that was moved away.
    std::make_shared<LiveSocket>(std::move(stream_), std::move(slot_), server_.hub())
        ->start(parser.release(), server_.policy());
    co_return false;
  }
  if (target.route.kind == Route::events) {
    stream_.expires_never();
    // Bare socket, without the stream's deadlines: the event stream has timers of its own.
    std::make_shared<EventStream>(stream_.release_socket(), std::move(slot_), server_.hub())
        ->start(server_.policy(), version);
    co_return false;
  }
  // The time covers the wait for the main run loop as well as the work done there; 12.5 ms is
  // reported as "app;dur=12.500".
  const auto started = std::chrono::steady_clock::now();
  Response res = co_await server_.routes().answer(req, target.route, target.path);
  if (target.route.kind == Route::state || target.route.kind == Route::action) {
    const std::chrono::duration<double, std::milli> took =
        std::chrono::steady_clock::now() - started;
    char timing[64];
    std::snprintf(timing, sizeof timing, "app;dur=%.3f", took.count());
    res.set("Server-Timing", timing);
  }
  // Read after the answer is made, so a stop that began meanwhile makes this the connection's last
  // answer.
  const bool keepAlive = req.keep_alive() && !server_.stopping();
  const bool sent =
      co_await send(stream_, res, keepAlive, req.method() == http::verb::head, server_.policy());
  answering_ = false;
  if (!sent || !keepAlive) {
    beast::error_code ec;
    // Closes only the sending side, which tells the client that no more will come; the socket
    // itself closes when serve() lets the connection go.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    co_return false;
  }
  co_return true;
}

awaitable<void> PageConnection::refuse(unsigned version, http::status status, std::string message,
                                       const char* allow) {
  // Sends the refusal only: the caller must still return false or nothing to end the connection.
  co_await refuseRequest(stream_, version, status, std::move(message), server_.policy(), allow);
}

}  // namespace zephlo::host::page
