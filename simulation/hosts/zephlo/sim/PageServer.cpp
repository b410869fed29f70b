/*
 * Opens the listening socket and runs the accept loop as a coroutine on the server's io_context,
 * spawning a further coroutine to serve or refuse a connection. listen() has to succeed before
 * start(), since it opens the acceptor and makes the policy the answers carry. The accept loop
 * checks connections_ against the cap; stop() sets stopping_ to end that loop, then closes what
 * connections_ holds.
 */
#include "hosts/zephlo/sim/PageServer.h"

#include <boost/asio/co_spawn.hpp>
#include <cstdio>
#include <new>

#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/sim/PageConnection.h"
#include "hosts/zephlo/sim/PageTransport.h"
#include "hosts/zephlo/sim/RequestChecks.h"

namespace zephlo::host::page {

PageServer::PageServer(asio::io_context& io, const SimOptions& sim, std::filesystem::path web,
                       SimSession& session)
    : io_(io),
      sim_(sim),
      routes_(std::move(web), session),
      acceptor_(io),
      retry_(io),
      grace_(io),
      hub_(session.seq()) {}

// SO_REUSEADDR takes the port back from connections of a server that has just stopped
// (TIME_WAIT); it never lets a second server listen on a port in use, as SO_REUSEPORT would.
std::string PageServer::listen(const std::string& address, int port) {
  beast::error_code ec;
  tcp::endpoint endpoint;
  const auto ip = asio::ip::make_address(address, ec);
  if (!ec) {
    // The cast would wrap a port out of range (65536 becomes 0), so the caller checks it first.
    endpoint = tcp::endpoint(ip, static_cast<unsigned short>(port));
  } else {
    tcp::resolver resolver(io_);
    auto results = resolver.resolve(address, std::to_string(port), ec);
    if (ec || results.empty()) return ec ? ec.message() : "no such address";
    endpoint = *results.begin();
  }
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return ec.message();
  port_ = acceptor_.local_endpoint().port();
  policy_ = contentPolicy(address, port_);
  return {};
}

void PageServer::start() { asio::co_spawn(io_, accept(), report); }

void PageServer::stop() {
  // Set before the acceptor closes: the accept this aborts wakes accept(), which must find the
  // flag and end, not take the error for one to retry.
  stopping_ = true;
  beast::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
  grace_.expires_after(kStopGrace);
  grace_.async_wait([this](beast::error_code ec) {
    if (!ec) connections_.closeAll(true);
  });
  // A pending timer would keep the loop from returning until the grace ran out, so it is cancelled
  // once no connection is left.
  connections_.whenEmpty([this] { grace_.cancel(); });
  connections_.closeAll(false);
}

// co_spawn calls this after a normal end too, with a null pointer.
void PageServer::report(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "zephlo sim: out of memory; one connection ended\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zephlo sim: one connection ended: %s\n", printableLine(e.what()).c_str());
  } catch (...) {
  }
}

awaitable<void> PageServer::accept() {
  for (;;) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor_.async_accept(awaitInto(ec));
    if (stopping_) co_return;
    if (ec) {
      // Out of descriptors, say: wait a moment rather than spin; what is open goes on.
      retry_.expires_after(100ms);
      co_await retry_.async_wait(awaitInto(ec));
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    if (connections_.size() >= kMaxConnections) {
      // Else closed unanswered, by the socket's destructor.
      if (refusals_ < kMaxRefusals) asio::co_spawn(io_, refuse(std::move(socket)), report);
      continue;
    }
    asio::co_spawn(io_, PageConnection::serve(std::move(socket), connections_.take(), *this),
                   report);
  }
}

// The 503 of a connection past the cap.
awaitable<void> PageServer::refuse(tcp::socket socket) {
  // Counted until the coroutine's frame goes, by an exception too. Refusals are not in
  // connections_, so stop() leaves them to their write and linger timeouts.
  ++refusals_;
  struct Done {
    std::size_t& count;
    ~Done() { --count; }
  } done{refusals_};
  beast::tcp_stream stream(std::move(socket));
  // The request is not read, so its version is unknown; 11 means HTTP/1.1.
  Response res{http::status::service_unavailable, 11};
  res.set(http::field::retry_after, "1");
  res.set(http::field::cache_control, "no-store");
  res.set(http::field::content_type, "application/json");
  res.body() = jsonLine(
      {{"error", "too many connections: this server holds " + std::to_string(kMaxConnections) +
                     " at once; close some tabs or try again"}});
  secure(res, policy_);
  res.keep_alive(false);
  res.prepare_payload();
  stream.expires_after(kWriteTimeout);
  beast::error_code ec;
  co_await http::async_write(stream, res, awaitInto(ec));
  if (!ec) co_await linger(stream);
}

}  // namespace zephlo::host::page
