/*
 * Sends the newest sequence over a socket as server-sent events, with at most one write on its
 * way. Text gathers in `pending_` until flush() moves it to `out_`, which must stay untouched
 * until that write completes; changes that come meanwhile only move `latest_`, so the client may
 * skip some. Pending handlers keep the stream alive, and end() closes the socket and cancels the
 * timers so that they complete and let it go.
 */
#include "hosts/zephlo/sim/EventStream.h"

#include <boost/asio/write.hpp>
#include <cstdio>
#include <sstream>

#include "hosts/zephlo/sim/RequestChecks.h"

namespace zephlo::host::page {

EventStream::EventStream(tcp::socket socket, Connections::Slot slot, ChangeHub& hub)
    : socket_(std::move(socket)),
      slot_(std::move(slot)),
      hub_(hub),
      keepAlive_(socket_.get_executor()),
      deadline_(socket_.get_executor()) {}

void EventStream::start(const std::string& policy, unsigned version) {
  // Weak, since the closer belongs to this stream's own slot: a strong reference would keep the
  // stream, and so its place, alive after it ended.
  slot_.onStop([weak = weak_from_this()](bool force) {
    if (auto self = weak.lock()) self->stop(force);
  });
  http::response<http::empty_body> res{http::status::ok, version};
  res.set(http::field::content_type, "text/event-stream");
  res.set(http::field::cache_control, "no-store");
  secure(res, policy);
  // HTTP/1.0 has no chunks: the stream is the body, which ends with the connection.
  chunked_ = version >= 11;
  if (chunked_) {
    res.chunked(true);
  } else {
    res.keep_alive(false);
  }
  std::ostringstream header;
  header << res.base();
  pending_ = header.str();
  latest_ = hub_.seq();
  // Marks the first event as sent, or flush() below would add it a second time.
  sent_ = latest_;
  chunk("retry: 1000\nevent: change\ndata: " + std::to_string(latest_) + "\n\n");
  hub_.add(shared_from_this());
  watch();
  tick();
  flush();
}

void EventStream::changed(std::uint64_t seq) {
  latest_ = seq;
  flush();
}

void EventStream::chunk(const std::string& data) {
  if (!chunked_) {
    pending_ += data;
    return;
  }
  char size[32];
  // The size is in hex and leaves out the closing line break: the keep-alive comment's 14 bytes go
  // out as "e".
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  pending_ += size;
  pending_ += data;
  pending_ += "\r\n";
}

void EventStream::watch() {
  // Whatever completes this read ends the stream, be it an error or bytes the client sent.
  socket_.async_read_some(
      asio::buffer(scratch_),
      [self = shared_from_this()](beast::error_code, std::size_t) { self->end(); });
}

void EventStream::tick() {
  keepAlive_.expires_after(kKeepAliveComment);
  keepAlive_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->ended_) return;
    if (self->pending_.empty()) self->chunk(": keep-alive\n\n");
    self->flush();
    self->tick();
  });
}

void EventStream::flush() {
  if (ended_ || writing_) return;
  if (sent_ != latest_ && !stopping_) {
    chunk("event: change\ndata: " + std::to_string(latest_) + "\n\n");
    sent_ = latest_;
  }
  if (stopping_ && !last_) {
    // The empty chunk ends a chunked body. `last_` keeps it from being added twice, and end()
    // waits until a later flush() finds nothing left to send.
    if (chunked_) pending_ += "0\r\n\r\n";
    last_ = true;
  }
  if (pending_.empty()) {
    if (last_) end();
    return;
  }
  writing_ = true;
  out_ = std::move(pending_);
  pending_.clear();
  deadline_.expires_after(kWriteTimeout);
  deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
    // A cancelled wait completes with an error, so only a write that outlasts its deadline ends
    // the stream here.
    if (!ec) self->end();
  });
  asio::async_write(socket_, asio::buffer(out_),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      self->writing_ = false;
                      self->deadline_.cancel();
                      if (ec) {
                        self->end();
                      } else {
                        self->flush();
                      }
                    });
}

void EventStream::stop(bool force) {
  if (force) {
    end();
    return;
  }
  stopping_ = true;
  flush();
}

void EventStream::end() {
  if (ended_) return;
  ended_ = true;
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  keepAlive_.cancel();
  deadline_.cancel();
}

}  // namespace zephlo::host::page
