// What the page server's files share: the names of Beast and Asio they use, the request and
// answer types, and the server's limits and deadlines (SimCommand.cpp says what the server
// promises; PageServer.h how it keeps it).
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

// g++ 12 takes the coroutine frames' own operator new and delete (Asio's frame allocator) for a
// mismatch when it inlines them (sanitizer builds).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstddef>

namespace zephlo::host::page {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using namespace std::chrono_literals;

inline constexpr std::size_t kMaxBody = 64 * 1024;
inline constexpr std::size_t kMaxHeader = 16 * 1024;
// Each tab holds one live socket and at most six requests; past this many the server says so.
inline constexpr std::size_t kMaxConnections = 256;
// Refusals in progress (each one lingers for its client to read it); past this many a
// connection is closed without a word.
inline constexpr std::size_t kMaxRefusals = 64;
inline constexpr auto kIdleTimeout = 30s;     // between two requests on a kept-alive connection
inline constexpr auto kRequestTimeout = 10s;  // one request's header and body, from its first byte
inline constexpr auto kWriteTimeout = 10s;    // one answer, or one event, to leave
inline constexpr auto kLingerTimeout = 2s;  // what a refused client still sends is read and dropped
inline constexpr auto kKeepAliveComment = 15s;
inline constexpr auto kStopGrace = 3s;  // at stop, for answers still on their way

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr auto kAwait = asio::use_awaitable;
inline auto awaitInto(beast::error_code& ec) {
  return asio::redirect_error(asio::use_awaitable, ec);
}

}  // namespace zephlo::host::page
