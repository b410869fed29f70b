/*
 * Builds answers and writes them to the client under a deadline. A refusal passes through all of
 * it: jsonAnswer makes the body, send adds the common headers and writes with keep-alive off, and
 * linger drains the client.
 */
#include "hosts/zephlo/sim/PageTransport.h"

#include <array>
#include <utility>

#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/sim/RequestChecks.h"

namespace zephlo::host::page {

Response jsonAnswer(unsigned version, http::status status, const SimJson& j) {
  Response res{status, version};
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  res.body() = jsonLine(j);
  return res;
}

awaitable<bool> send(beast::tcp_stream& stream, Response& res, bool keepAlive, bool head,
                     const std::string& policy) {
  secure(res, policy);
  res.keep_alive(keepAlive);
  // Sets Content-Length from the body, so it must run before HEAD clears it: a 500-byte body still
  // announces 500.
  res.prepare_payload();
  if (head) res.body().clear();  // Content-Length stays the GET's
  stream.expires_after(kWriteTimeout);
  beast::error_code ec;
  co_await http::async_write(stream, res, awaitInto(ec));
  co_return !ec && keepAlive;
}

awaitable<void> linger(beast::tcp_stream& stream) {
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  // Set once for the whole loop, so a client that keeps sending cannot extend it; end of stream or
  // an error ends the loop sooner.
  stream.expires_after(kLingerTimeout);
  std::array<char, 16 * 1024> scratch;
  while (!ec) co_await stream.async_read_some(asio::buffer(scratch), awaitInto(ec));
}

awaitable<void> refuseRequest(beast::tcp_stream& stream, unsigned version, http::status status,
                              std::string message, const std::string& policy, const char* allow) {
  Response res = jsonAnswer(version, status, {{"error", std::move(message)}});
  if (allow) res.set(http::field::allow, allow);
  co_await send(stream, res, false, false, policy);
  co_await linger(stream);
}

}  // namespace zephlo::host::page
