// The page server of zephlo-sim: it listens, accepts within the connection cap, hands each
// connection to a PageConnection, and stops them all at the end.
//
// It runs on one thread of its own, event-driven (Boost.Beast on Asio): no client, slow, stalled
// or gone, holds anything another client needs. Each connection has its deadlines (idle,
// request, write, PageHttp.h), their number is capped (past it: 503), a closed stream is noticed
// as soon as its socket says so, and replies leave at once (TCP_NODELAY). Everything here but
// the constructor and listen() runs on the server's thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "hosts/zephlo/sim/ChangeHub.h"
#include "hosts/zephlo/sim/Connections.h"
#include "hosts/zephlo/sim/PageHttp.h"
#include "hosts/zephlo/sim/PageRoutes.h"
#include "hosts/zephlo/sim/SimOptions.h"
#include "hosts/zephlo/sim/SimSession.h"

namespace zephlo::host::page {

class PageServer {
 public:
  PageServer(asio::io_context& io, const SimOptions& sim, std::filesystem::path web,
             SimSession& session);

  // Binds and listens; the reason when it can't.
  std::string listen(const std::string& address, int port);
  int port() const { return port_; }

  void start();
  // Tells the live channels that the session's log moved on.
  void publish(std::uint64_t seq) { hub_.publish(seq); }
  // Ends every connection, an answer on its way first; the server's loop then has no more work
  // and returns.
  void stop();

  // What its connections share.
  const SimOptions& options() const { return sim_; }
  const std::string& policy() const { return policy_; }
  bool stopping() const { return stopping_; }
  ChangeHub& hub() { return hub_; }
  PageRoutes& routes() { return routes_; }
  // What ends a connection's coroutine with an exception: said on standard error.
  static void report(std::exception_ptr error);

 private:
  awaitable<void> accept();
  awaitable<void> refuse(tcp::socket socket);

  asio::io_context& io_;
  const SimOptions& sim_;
  PageRoutes routes_;
  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  asio::steady_timer grace_;
  int port_ = 0;
  std::string policy_;  // the content policy, made from the address served
  bool stopping_ = false;
  std::size_t refusals_ = 0;
  Connections connections_;
  ChangeHub hub_;
};

}  // namespace zephlo::host::page
