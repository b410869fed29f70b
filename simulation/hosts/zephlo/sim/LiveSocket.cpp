/*
 * Upgrades a request to a WebSocket, then keeps a read pending and at most one write, whose
 * handlers hold the object alive. changed() records the newest sequence and calls write(), which
 * runs again when a write completes, so sequences that pass meanwhile collapse into the last. A
 * gentle stop lets a write on its way finish before it starts the closing handshake.
 */
#include "hosts/zephlo/sim/LiveSocket.h"

#include "hosts/zephlo/sim/RequestChecks.h"

namespace zephlo::host::page {

namespace websocket = beast::websocket;

void LiveSocket::start(Request request, const std::string& policy) {
  request_ = std::move(request);
  slot_.onStop([weak = weak_from_this()](bool force) {
    if (auto self = weak.lock()) self->stop(force);
  });
  // The WebSocket's own timeouts take over from the TCP stream's deadline; the two must not run
  // together.
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = kRequestTimeout;
  timeouts.idle_timeout = kIdleTimeout;
  timeouts.keep_alive_pings = true;
  ws_.set_option(timeouts);
  ws_.set_option(websocket::stream_base::decorator([policy](websocket::response_type& res) {
    res.set(http::field::server, "zephlo-sim");
    secure(res, policy);
    res.set(http::field::cache_control, "no-store");
  }));
  ws_.read_message_max(4096);
  ws_.text(true);
  ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->open_ = true;
    self->hub_.add(self);
    self->changed(self->hub_.seq());
    self->read();
  });
}

void LiveSocket::changed(std::uint64_t seq) {
  latest_ = seq;
  write();
}

void LiveSocket::stop(bool force) {
  // Until the handshake is done there is no WebSocket to close gently, so the socket is closed
  // even without `force`.
  if (force || !open_) {
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    return;
  }
  stopping_ = true;
  if (!writing_) close();
}

void LiveSocket::close() {
  open_ = false;
  ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](auto) {});
}

// Reads, and drops, whatever the page sends.
void LiveSocket::read() {
  ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) {
      self->open_ = false;
      return;
    }
    self->in_.clear();
    self->read();
  });
}

void LiveSocket::write() {
  // `sent_` starts out empty rather than 0, so even sequence 0 goes out as the first message.
  if (!open_ || writing_ || stopping_ || sent_ == latest_) return;
  writing_ = true;
  // Set before the write leaves: if 8 and 9 come while 7 is on its way, the completion finds 7
  // against 9 and sends 9 alone.
  sent_ = latest_;
  out_ = "{\"type\":\"change\",\"seq\":" + std::to_string(latest_) + "}";
  ws_.async_write(asio::buffer(out_),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    self->writing_ = false;
                    if (ec) {
                      self->open_ = false;
                    } else if (self->stopping_) {
                      self->close();
                    } else {
                      self->write();
                    }
                  });
}

}  // namespace zephlo::host::page
