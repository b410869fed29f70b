// zephlo sim (the zephlo-sim program, which `zephlo sim` starts): a phone in the browser. A local
// web server whose every request that reads or changes the device runs on the host's main run
// loop, where the deliverables run; the page (web/) only shows the state it is given and sends
// the user's actions.
//
// The server runs on one thread of its own, event-driven (Boost.Beast on Asio): no client, slow,
// stalled or gone, holds anything another client needs. Each connection has its deadlines (idle,
// request, write), their number is capped (past it: 503), a closed stream is noticed as soon as
// its socket says so, and replies leave at once (TCP_NODELAY).
//
// The page writes the user's files, so the server answers only itself: a request whose Host is
// not the address it serves, or whose Origin is another site, is refused (403), and every answer
// forbids framing and sniffing; state changes only by POST of an application/json body of at
// most 64 KiB whatever its transfer coding (413 past it, 411 without a length, 415 for another
// type); files are served only from its own folder and from the device's Library (no path
// outside them, whatever the request says).
#include <arpa/inet.h>

// Asio 1.74's awaitable.hpp uses std::exchange without including it.
#include <utility>

// g++ 12 takes the coroutine frames' own operator new and delete (Asio's frame allocator) for a
// mismatch when it inlines them (sanitizer builds).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <array>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <thread>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/sim/SimOptions.h"
#include "hosts/zephlo/sim/SimSession.h"
#include "platform/base/DeviceRoot.h"
#include "platform/dispatch/RunLoop.h"
#include "zephlo/BuildInfo.h"

namespace zephlo::host {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using namespace std::chrono_literals;

constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kMaxHeader = 16 * 1024;
// Each tab holds one live socket and at most six requests; past this many the server says so.
constexpr std::size_t kMaxConnections = 256;
// Refusals in progress (each one lingers for its client to read it); past this many a
// connection is closed without a word.
constexpr std::size_t kMaxRefusals = 64;
constexpr auto kIdleTimeout = 30s;     // between two requests on a kept-alive connection
constexpr auto kRequestTimeout = 10s;  // one request's header and body, from its first byte
constexpr auto kWriteTimeout = 10s;    // one answer, or one event, to leave
constexpr auto kLingerTimeout = 2s;    // what a refused client still sends is read and dropped
constexpr auto kKeepAliveComment = 15s;
constexpr auto kStopGrace = 3s;  // at stop, for answers still on their way

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

const auto kAwait = asio::use_awaitable;
auto awaitInto(beast::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// ---------------------------------------------------------------- files

fs::path webDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path() / ZEPHLO_WEB_DIR_FROM_PRIVATE_DIR).lexically_normal();
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) return std::nullopt;
  return s.str();
}

// The type of a file the page loads; with nosniff, a browser takes a file only for what it is.
std::string contentType(const fs::path& p) {
  static const std::map<std::string, std::string> types{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".plist", "application/octet-stream"},
  };
  auto it = types.find(p.extension().string());
  return it != types.end() ? it->second : "application/octet-stream";
}

// A file under `base` named by the request's path, or nothing when the path leaves `base`
// (after resolving "..", symlinks and all) or names no regular file.
std::optional<fs::path> fileUnder(const fs::path& base, const std::string& relative) {
  std::error_code ec;
  const fs::path root = fs::canonical(base, ec);
  if (ec) return std::nullopt;
  const fs::path candidate = fs::weakly_canonical(root / fs::path(relative).relative_path(), ec);
  if (ec) return std::nullopt;
  auto rel = candidate.lexically_relative(root);
  if (rel.empty() || *rel.begin() == ".." || rel.is_absolute()) return std::nullopt;
  if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
  return candidate;
}

// The path of a request target, percent-decoded, without its query; nothing when it is not a
// path or decodes to a NUL.
std::optional<std::string> targetPath(std::string_view target) {
  target = target.substr(0, target.find_first_of("?#"));
  if (target.empty() || target.front() != '/') return std::nullopt;
  std::string out;
  out.reserve(target.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      out += target[i];
      continue;
    }
    if (i + 2 >= target.size() || hex(target[i + 1]) < 0 || hex(target[i + 2]) < 0) {
      return std::nullopt;
    }
    const char c = static_cast<char>(hex(target[i + 1]) * 16 + hex(target[i + 2]));
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

// ---------------------------------------------------------------- who may ask

bool isIpLiteral(const std::string& name) {
  in6_addr v6;
  in_addr v4;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    return ::inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &v6) == 1;
  }
  return ::inet_pton(AF_INET, name.c_str(), &v4) == 1;
}

// The Host a request may name: the listening address or a loopback name, with our port; when
// listening on every address, any address literal (a DNS name could be rebound to us; an
// address can't).
bool hostAllowed(const std::string& host, const std::string& listen, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string name = host.substr(0, host.size() - suffix.size());
  const std::string listenName =
      listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
  if (name == listenName || name == "localhost" || name == "127.0.0.1" || name == "[::1]") {
    return true;
  }
  const bool wildcard = listen == "0.0.0.0" || listen == "::";
  return wildcard && isIpLiteral(name);
}

bool isLoopback(const std::string& address) {
  return address == "127.0.0.1" || address == "localhost" || address == "::1" ||
         address.rfind("127.", 0) == 0;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// application/json and nothing else: no other type that merely starts so, no parameter but a
// UTF-8 charset.
bool isJsonType(std::string_view value) {
  std::size_t semi = value.find(';');
  if (lower(trim(value.substr(0, semi))) != "application/json") return false;
  while (semi != std::string_view::npos) {
    value.remove_prefix(semi + 1);
    semi = value.find(';');
    const std::string param = lower(trim(value.substr(0, semi)));
    if (param.empty()) continue;
    if (param != "charset=utf-8" && param != "charset=\"utf-8\"") return false;
  }
  return true;
}

// The page's content policy: it may load only itself (its scripts, styles, fonts and images, and
// its live socket at the address served), and may not be framed. Made from the server's own
// address, never from a request's: what a client names is not echoed into a header.
std::string contentPolicy(const std::string& listen, int port) {
  std::string connect = "'self'";
  // Listening on every address, the page's own address is not known; 'self' covers its socket.
  if (listen != "0.0.0.0" && listen != "::") {
    const std::string name = listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
    connect += " ws://" + name + ":" + std::to_string(port);
  }
  return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
         "font-src 'self'; connect-src " +
         connect + "; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";
}

// What every answer carries: the content policy, no framing, no sniffing, no referrer; no window
// of another site shares a browsing context with the page, no other site embeds what it serves,
// and no device feature (camera, location...) may be asked for.
template <class Fields>
void secure(Fields& h, const std::string& policy) {
  h.set("Content-Security-Policy", policy);
  h.set(http::field::x_frame_options, "DENY");
  h.set("X-Content-Type-Options", "nosniff");
  h.set("Referrer-Policy", "no-referrer");
  h.set("Cross-Origin-Opener-Policy", "same-origin");
  h.set("Cross-Origin-Resource-Policy", "same-origin");
  h.set("Permissions-Policy",
        "accelerometer=(), autoplay=(), camera=(), display-capture=(), fullscreen=(), "
        "geolocation=(), gyroscope=(), magnetometer=(), microphone=(), midi=(), payment=(), "
        "usb=()");
}

// ---------------------------------------------------------------- the main run loop

// Runs `work` on the main run loop and completes on the server's thread with its result (or
// the exception it threw). The server's loop keeps running meanwhile.
template <typename T, typename Token>
auto onMain(std::function<T()> work, Token&& token) {
  return asio::async_initiate<Token, void(std::exception_ptr, T)>(
      [](auto handler, std::function<T()> work) {
        using Handler = decltype(handler);
        struct Job {
          Handler handler;
          asio::executor_work_guard<asio::associated_executor_t<Handler>> guard;
          std::function<T()> work;
        };
        // The guard keeps the server's loop from ending while the work is on its way.
        auto guard = asio::make_work_guard(handler);
        auto job =
            std::make_shared<Job>(Job{std::move(handler), std::move(guard), std::move(work)});
        platform::RunLoop::main().post([job] {
          std::exception_ptr error;
          T result{};
          try {
            result = job->work();
          } catch (...) {
            error = std::current_exception();
          }
          auto executor = job->guard.get_executor();
          asio::post(executor, [job, error, result = std::move(result)]() mutable {
            job->handler(error, std::move(result));
          });
        });
      },
      token, std::move(work));
}

// ---------------------------------------------------------------- connections

// The open connections: what the cap counts, and how each one ends when the server stops
// (gently first, leaving an answer on its way to finish; then by force).
class Connections {
 public:
  using Closer = std::function<void(bool force)>;

  // One connection's place, held by whatever serves it, handed on with it.
  class Slot {
   public:
    Slot() = default;
    explicit Slot(Connections* all) : all_(all), id_(all->next_++) {
      all_->closers_.emplace(id_, nullptr);
    }
    Slot(Slot&& other) noexcept : all_(std::exchange(other.all_, nullptr)), id_(other.id_) {}
    Slot& operator=(Slot&& other) noexcept {
      if (this != &other) {
        release();
        all_ = std::exchange(other.all_, nullptr);
        id_ = other.id_;
      }
      return *this;
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void onStop(Closer closer) {
      if (all_) all_->closers_[id_] = std::move(closer);
    }

   private:
    void release() {
      if (!all_) return;
      all_->closers_.erase(id_);
      if (all_->closers_.empty() && all_->onEmpty_) all_->onEmpty_();
      all_ = nullptr;
    }
    Connections* all_ = nullptr;
    std::uint64_t id_ = 0;
  };

  Slot take() { return Slot(this); }
  std::size_t size() const { return closers_.size(); }
  // Runs `f` once none is open (at once when none is).
  void whenEmpty(std::function<void()> f) {
    onEmpty_ = std::move(f);
    if (closers_.empty() && onEmpty_) onEmpty_();
  }
  void closeAll(bool force) {
    // A closer may end its connection, and so take it out of the map, at once.
    std::vector<Closer> closers;
    for (auto& [id, closer] : closers_) {
      if (closer) closers.push_back(closer);
    }
    for (auto& closer : closers) closer(force);
  }

 private:
  std::map<std::uint64_t, Closer> closers_;
  std::uint64_t next_ = 1;
  std::function<void()> onEmpty_;
};

// What the live connections follow: the log's newest sequence. The page fetches the state again
// when it moves.
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  virtual void changed(std::uint64_t seq) = 0;
};

class ChangeHub {
 public:
  explicit ChangeHub(std::uint64_t seq) : seq_(seq) {}
  std::uint64_t seq() const { return seq_; }
  void add(const std::shared_ptr<Subscriber>& s) { subscribers_.push_back(s); }
  void publish(std::uint64_t seq) {
    seq_ = seq;
    std::vector<std::shared_ptr<Subscriber>> live;
    std::erase_if(subscribers_, [&](const std::weak_ptr<Subscriber>& w) {
      auto s = w.lock();
      if (!s) return true;
      live.push_back(std::move(s));
      return false;
    });
    for (auto& s : live) s->changed(seq);
  }

 private:
  std::uint64_t seq_;
  std::vector<std::weak_ptr<Subscriber>> subscribers_;
};

// GET /api/live: the page's WebSocket, one a tab. Browsers keep WebSockets apart from the six
// connections they open to one host, so any number of tabs follow changes and still load and
// click. Each change is the text {"type":"change","seq":N}, the first at once; a client that
// falls behind gets only the newest. The read that is always pending notices a closed tab at
// once (and answers pings); the idle timeout's pings end a peer that is gone without a word.
class LiveSocket : public Subscriber, public std::enable_shared_from_this<LiveSocket> {
 public:
  LiveSocket(beast::tcp_stream stream, Connections::Slot slot, ChangeHub& hub)
      : ws_(std::move(stream)), slot_(std::move(slot)), hub_(hub) {}

  void start(Request request, const std::string& policy) {
    request_ = std::move(request);
    slot_.onStop([weak = weak_from_this()](bool force) {
      if (auto self = weak.lock()) self->stop(force);
    });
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

  void changed(std::uint64_t seq) override {
    latest_ = seq;
    write();
  }

 private:
  void stop(bool force) {
    if (force || !open_) {
      open_ = false;
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    stopping_ = true;
    if (!writing_) close();
  }

  void close() {
    open_ = false;
    ws_.async_close(websocket::close_code::going_away, [self = shared_from_this()](auto) {});
  }

  // Reads, and drops, whatever the page sends.
  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->open_ = false;
        return;
      }
      self->in_.clear();
      self->read();
    });
  }

  void write() {
    if (!open_ || writing_ || stopping_ || sent_ == latest_) return;
    writing_ = true;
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

  websocket::stream<beast::tcp_stream> ws_;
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

// GET /api/events: the same changes as server-sent events, for scripts and tools (event
// `change`, data: the sequence; a comment every 15 s). Its socket is watched by a read that
// ends the stream the moment the client goes; a write that does not leave in time ends it too.
class EventStream : public Subscriber, public std::enable_shared_from_this<EventStream> {
 public:
  EventStream(tcp::socket socket, Connections::Slot slot, ChangeHub& hub)
      : socket_(std::move(socket)),
        slot_(std::move(slot)),
        hub_(hub),
        keepAlive_(socket_.get_executor()),
        deadline_(socket_.get_executor()) {}

  void start(const std::string& policy, unsigned version) {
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
    sent_ = latest_;
    chunk("retry: 1000\nevent: change\ndata: " + std::to_string(latest_) + "\n\n");
    hub_.add(shared_from_this());
    watch();
    tick();
    flush();
  }

  void changed(std::uint64_t seq) override {
    latest_ = seq;
    flush();
  }

 private:
  void chunk(const std::string& data) {
    if (!chunked_) {
      pending_ += data;
      return;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    pending_ += size;
    pending_ += data;
    pending_ += "\r\n";
  }

  void watch() {
    socket_.async_read_some(
        asio::buffer(scratch_),
        [self = shared_from_this()](beast::error_code, std::size_t) { self->end(); });
  }

  void tick() {
    keepAlive_.expires_after(kKeepAliveComment);
    keepAlive_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->ended_) return;
      if (self->pending_.empty()) self->chunk(": keep-alive\n\n");
      self->flush();
      self->tick();
    });
  }

  void flush() {
    if (ended_ || writing_) return;
    if (sent_ != latest_ && !stopping_) {
      chunk("event: change\ndata: " + std::to_string(latest_) + "\n\n");
      sent_ = latest_;
    }
    if (stopping_ && !last_) {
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

  void stop(bool force) {
    if (force) {
      end();
      return;
    }
    stopping_ = true;
    flush();
  }

  void end() {
    if (ended_) return;
    ended_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    keepAlive_.cancel();
    deadline_.cancel();
  }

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

// ---------------------------------------------------------------- the server

// What a path is, and the methods it takes.
struct Route {
  enum Kind { state, action, live, events, device, file } kind;

  bool takes(http::verb method) const {
    switch (kind) {
      case action:
        return method == http::verb::post;
      case live:
      case events:
        return method == http::verb::get;
      default:
        return method == http::verb::get || method == http::verb::head;
    }
  }
  const char* allow() const {
    return kind == action ? "POST" : kind == live || kind == events ? "GET" : "GET, HEAD";
  }
};

Route routeOf(const std::string& path) {
  if (path == "/api/state") return {Route::state};
  if (path == "/api/action") return {Route::action};
  if (path == "/api/live") return {Route::live};
  if (path == "/api/events") return {Route::events};
  if (path.rfind("/device/", 0) == 0) return {Route::device};
  return {Route::file};
}

class PageServer {
 public:
  PageServer(asio::io_context& io, const SimOptions& sim, fs::path web, SimSession& session)
      : io_(io),
        sim_(sim),
        web_(std::move(web)),
        session_(session),
        acceptor_(io),
        retry_(io),
        grace_(io),
        hub_(session.seq()) {}

  // Binds and listens; the reason when it can't. SO_REUSEADDR takes the port back from
  // connections of a server that has just stopped (TIME_WAIT); it never lets a second server
  // listen on a port in use, as SO_REUSEPORT would.
  std::string listen(const std::string& address, int port) {
    beast::error_code ec;
    tcp::endpoint endpoint;
    const auto ip = asio::ip::make_address(address, ec);
    if (!ec) {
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
  int port() const { return port_; }

  void start() { asio::co_spawn(io_, accept(), report); }

  // Both below on the server's thread.
  void publish(std::uint64_t seq) { hub_.publish(seq); }
  // Ends every connection, an answer on its way first; the server's loop then has no more work
  // and returns.
  void stop() {
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    grace_.expires_after(kStopGrace);
    grace_.async_wait([this](beast::error_code ec) {
      if (!ec) connections_.closeAll(true);
    });
    connections_.whenEmpty([this] { grace_.cancel(); });
    connections_.closeAll(false);
  }

 private:
  static void report(std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "zephlo sim: out of memory; one connection ended\n");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zephlo sim: one connection ended: %s\n",
                   printableLine(e.what()).c_str());
    } catch (...) {
    }
  }

  awaitable<void> accept() {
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
      asio::co_spawn(io_, serve(std::move(socket), connections_.take()), report);
    }
  }

  awaitable<void> refuse(tcp::socket socket) {
    ++refusals_;
    struct Done {
      std::size_t& count;
      ~Done() { --count; }
    } done{refusals_};
    beast::tcp_stream stream(std::move(socket));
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

  // Ends a connection whose request was not read to its end: the client still sending is read
  // and dropped for a moment, so that the close does not reset the connection before the client
  // has read the answer.
  static awaitable<void> linger(beast::tcp_stream& stream) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(kLingerTimeout);
    std::array<char, 16 * 1024> scratch;
    while (!ec) co_await stream.async_read_some(asio::buffer(scratch), awaitInto(ec));
  }

  // One HTTP connection: its requests one after another. An answer the page needs from the
  // device is made on the main run loop while this loop serves everyone else.
  awaitable<void> serve(tcp::socket socket, Connections::Slot slot) {
    beast::tcp_stream stream(std::move(socket));
    bool answering = false;  // between a whole request and the end of its answer
    slot.onStop([&stream, &answering](bool force) {
      if (answering && !force) return;
      beast::error_code ignored;
      stream.socket().close(ignored);
    });
    beast::flat_buffer buffer;
    // A connection that has sent nothing yet has only a moment to start: silent sockets do not
    // hold the connection cap.
    bool first = true;
    for (;;) {
      beast::error_code ec;
      if (stopping_) co_return;
      if (buffer.size() == 0) {
        if (first) {
          stream.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(sim_.silentTimeout)));
        } else {
          stream.expires_after(kIdleTimeout);
        }
        const std::size_t n = co_await stream.async_read_some(buffer.prepare(4096), awaitInto(ec));
        if (ec) co_return;
        buffer.commit(n);
      }
      first = false;
      stream.expires_after(kRequestTimeout);
      http::request_parser<http::string_body> parser;
      parser.header_limit(kMaxHeader);
      // The body's size is checked once the header has said who asks (a limit here would be
      // checked against Content-Length first).
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      co_await http::async_read_header(stream, buffer, parser, awaitInto(ec));
      if (ec) {
        if (ec == http::error::header_limit) {
          co_await refuseRequest(stream, 11, http::status::request_header_fields_too_large,
                                 "the request's header is larger than 16 KiB");
        } else if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
                   ec != http::error::end_of_stream && ec != http::error::partial_message) {
          std::string message = "not an HTTP request: " + ec.message();
          co_await refuseRequest(stream, 11, http::status::bad_request, std::move(message));
        }
        co_return;
      }
      Request& req = parser.get();
      const std::string host(req[http::field::host]);
      const std::string origin(req[http::field::origin]);
      const bool hasBody = parser.chunked() || parser.content_length().value_or(0) > 0;
      const unsigned version = req.version();
      // Every refusal ends the connection once it is answered: the page itself is never refused,
      // so keeping the socket would only hold a place of the cap for a client that misuses it.
      auto refuse = [&](http::status status, std::string message, const char* allow = nullptr) {
        return refuseRequest(stream, version, status, std::move(message), allow);
      };

      // One Host, and (HTTP/1.1) one at all: which of two would be the one checked is not for
      // this server to guess.
      const auto hosts = req.count(http::field::host);
      if (hosts > 1 || (hosts == 0 && version >= 11)) {
        co_await refuse(http::status::bad_request, hosts > 1
                                                       ? "the request names more than one Host"
                                                       : "an HTTP/1.1 request needs a Host");
        co_return;
      }
      // Only requests that come from the page itself.
      if (!hostAllowed(host, sim_.listen, port_) ||
          !(origin.empty() || origin == "http://" + host)) {
        co_await refuse(http::status::forbidden, "refused: this page answers only itself");
        co_return;
      }
      const auto path = targetPath(req.target());
      if (!path) {
        co_await refuse(http::status::bad_request, "the request's target is not a path");
        co_return;
      }
      const http::verb method = req.method();
      const Route route = routeOf(*path);
      if (!route.takes(method)) {
        co_await refuse(http::status::method_not_allowed,
                        std::string("this path takes ") + route.allow(), route.allow());
        co_return;
      }
      if (route.kind == Route::action) {
        if (!parser.chunked() && !parser.content_length()) {
          co_await refuse(http::status::length_required,
                          "an action needs a Content-Length (or a chunked body)");
          co_return;
        }
        if (!isJsonType(req[http::field::content_type])) {
          co_await refuse(http::status::unsupported_media_type,
                          "actions are JSON (Content-Type: application/json)");
          co_return;
        }
      }
      if (hasBody) {
        if (parser.content_length() && *parser.content_length() > kMaxBody) {
          co_await refuse(http::status::payload_too_large, "the body is larger than 64 KiB");
          co_return;
        }
        parser.body_limit(kMaxBody);
        if (version >= 11 && lower(req[http::field::expect]) == "100-continue") {
          http::response<http::empty_body> go{http::status::continue_, version};
          co_await http::async_write(stream, go, awaitInto(ec));
          if (ec) co_return;
        }
        co_await http::async_read(stream, buffer, parser, awaitInto(ec));
        if (ec == http::error::body_limit) {
          co_await refuse(http::status::payload_too_large, "the body is larger than 64 KiB");
          co_return;
        }
        if (ec) {
          if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
              ec != http::error::partial_message) {
            co_await refuse(http::status::bad_request, "the body is malformed: " + ec.message());
          }
          co_return;
        }
      }

      // The whole request is here.
      answering = true;
      if (route.kind == Route::live) {
        if (!websocket::is_upgrade(req)) {
          co_await refuse(http::status::upgrade_required,
                          "this path is a WebSocket (Upgrade: websocket)");
          co_return;
        }
        stream.expires_never();
        std::make_shared<LiveSocket>(std::move(stream), std::move(slot), hub_)
            ->start(parser.release(), policy_);
        co_return;
      }
      if (route.kind == Route::events) {
        stream.expires_never();
        std::make_shared<EventStream>(stream.release_socket(), std::move(slot), hub_)
            ->start(policy_, version);
        co_return;
      }
      const auto started = std::chrono::steady_clock::now();
      Response res = co_await answer(req, route, *path);
      if (route.kind == Route::state || route.kind == Route::action) {
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - started;
        char timing[64];
        std::snprintf(timing, sizeof timing, "app;dur=%.3f", took.count());
        res.set("Server-Timing", timing);
      }
      const bool keepAlive = req.keep_alive() && !stopping_;
      const bool sent = co_await send(stream, res, keepAlive, method == http::verb::head);
      answering = false;
      if (!sent || !keepAlive) {
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
      }
    }
  }

  // The answer to a whole request for the state, an action or a file.
  awaitable<Response> answer(const Request& req, Route route, const std::string& path) {
    const unsigned version = req.version();
    if (route.kind == Route::state || route.kind == Route::action) {
      std::optional<std::string> failure;
      try {
        if (route.kind == Route::state) {
          // Named, not a temporary of the co_await: g++ 12 destroys some of those twice.
          std::function<SimJson()> work = [this] { return session_.state(); };
          SimJson st = co_await onMain<SimJson>(std::move(work), kAwait);
          co_return json(version, http::status::ok, st);
        }
        auto action = nlohmann::json::parse(req.body(), nullptr, false);
        if (action.is_discarded()) {
          co_return json(version, http::status::bad_request, {{"error", "the body is not JSON"}});
        }
        struct Outcome {
          SimJson body;
          http::status status = http::status::ok;
        };
        std::function<Outcome()> work = [this, action = std::move(action)]() -> Outcome {
          try {
            return {session_.act(action), http::status::ok};
          } catch (const SimError& e) {
            return {{{"error", e.message}}, static_cast<http::status>(e.status)};
          } catch (const std::bad_alloc&) {
            return {{{"error", "out of memory"}}, http::status::internal_server_error};
          } catch (const std::exception& e) {
            return {{{"error", e.what()}}, http::status::bad_request};
          }
        };
        Outcome outcome = co_await onMain<Outcome>(std::move(work), kAwait);
        co_return json(version, outcome.status, outcome.body);
      } catch (const std::bad_alloc&) {
        failure = "out of memory";
      } catch (const std::exception& e) {
        failure = e.what();
      }
      co_return json(version, http::status::internal_server_error, {{"error", *failure}});
    }
    if (route.kind == Route::device) {
      // Device paths of the bundles' images: /device/Library/..., served from the root's Library.
      const std::string rest = path.substr(8);
      auto file = rest.rfind("Library/", 0) == 0
                      ? fileUnder(platform::deviceRoot() / "Library", rest.substr(8))
                      : std::nullopt;
      co_return fileResponse(version, file);
    }
    // The typeface from fonts-inter's own folder: the page ships no copy of it.
    if (path.starts_with("/fonts/")) {
      co_return fileResponse(version, fileUnder(ZEPHLO_INTER_DIR, path.substr(7)));
    }
    co_return fileResponse(version, fileUnder(web_, path == "/" ? "index.html" : path.substr(1)));
  }

  static Response json(unsigned version, http::status status, const SimJson& j) {
    Response res{status, version};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.body() = jsonLine(j);
    return res;
  }

  static Response fileResponse(unsigned version, const std::optional<fs::path>& file) {
    std::optional<std::string> bytes = file ? readFile(*file) : std::nullopt;
    Response res{bytes ? http::status::ok : http::status::not_found, version};
    res.set(http::field::content_type,
            bytes ? contentType(*file) : std::string("text/plain; charset=utf-8"));
    res.body() = bytes ? std::move(*bytes) : std::string("not found");
    return res;
  }

  // Sends an answer with what every answer carries; whether the connection goes on.
  awaitable<bool> send(beast::tcp_stream& stream, Response& res, bool keepAlive, bool head) {
    secure(res, policy_);
    res.keep_alive(keepAlive);
    res.prepare_payload();
    if (head) res.body().clear();  // Content-Length stays the GET's
    stream.expires_after(kWriteTimeout);
    beast::error_code ec;
    co_await http::async_write(stream, res, awaitInto(ec));
    co_return !ec && keepAlive;
  }

  // A refusal ({"error": ...}), after which the connection ends (Connection: close).
  awaitable<void> refuseRequest(beast::tcp_stream& stream, unsigned version, http::status status,
                                std::string message, const char* allow = nullptr) {
    Response res = json(version, status, {{"error", std::move(message)}});
    if (allow) res.set(http::field::allow, allow);
    co_await send(stream, res, false, false);
    co_await linger(stream);
  }

  asio::io_context& io_;
  const SimOptions& sim_;
  const fs::path web_;
  SimSession& session_;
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

Outcome runSim(const GlobalOptions& options, const SimOptions& sim) {
  if (sim.port < 0 || sim.port > 65535) throw UsageError{"--port must be between 0 and 65535"};
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  const fs::path web = webDirectory();
  if (!fs::is_regular_file(web / "index.html")) {
    return Outcome::notDone("the page is missing (looked in " + printable(web.native()) + ")");
  }

  // Declared in this order so that the session and the server go before the loop they post to.
  asio::io_context io(1);
  PageServer* live = nullptr;
  std::unique_ptr<SimSession> session;
  try {
    session = std::make_unique<SimSession>(options, [&io, &live](std::uint64_t seq) {
      if (live) asio::post(io, [server = live, seq] { server->publish(seq); });
    });
  } catch (const std::runtime_error& e) {
    return Outcome::notDone(e.what());
  }
  PageServer server(io, sim, web, *session);
  if (const std::string error = server.listen(sim.listen, sim.port); !error.empty()) {
    const std::string host =
        sim.listen.find(':') != std::string::npos ? "[" + sim.listen + "]" : sim.listen;
    return Outcome::notDone("cannot listen on " + printable(host) + ":" + std::to_string(sim.port) +
                            ": " + error);
  }
  live = &server;
  if (!isLoopback(sim.listen)) {
    std::fprintf(
        stderr,
        "zephlo sim: warning: listening on %s, not loopback; the page can change this device's "
        "files (it still answers only requests addressed to it)\n",
        printable(sim.listen).c_str());
  }
  server.start();
  std::atomic<bool> ioDone{false};
  std::thread ioThread([&] {
    // A handler that throws (out of memory, say) ends its own work only.
    for (;;) {
      try {
        io.run();
        break;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "zephlo sim: %s\n", printableLine(e.what()).c_str());
      }
    }
    ioDone = true;
  });

  // Whatever ends the main loop (an interrupt, or work on it that throws, out of memory say),
  // the server is stopped and its thread joined before the error goes on to main: a thread
  // left running would abort the process.
  std::exception_ptr failure;
  try {
    stopRunLoopOnInterrupt();

    const std::string host =
        sim.listen.find(':') != std::string::npos ? "[" + sim.listen + "]" : sim.listen;
    writeLinef("zephlo sim: open http://%s:%d/ (device %s; Ctrl-C to stop)", host.c_str(),
               server.port(), printable(platform::deviceRoot().native()).c_str());

    while (!interrupted()) platform::RunLoop::main().run();
  } catch (...) {
    failure = std::current_exception();
  }
  asio::post(io, [&server] { server.stop(); });
  // Answers still waiting for the main loop are made while the server winds down; its loop
  // ends once every connection has.
  while (!ioDone) {
    try {
      platform::RunLoop::main().runUntil([&] { return ioDone.load(); },
                                         std::chrono::milliseconds(20));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  ioThread.join();
  live = nullptr;
  if (failure) std::rethrow_exception(failure);
  writeLine("zephlo sim: stopped");
  return Outcome::done();
}

}  // namespace

void addSimCommand(CLI::App& app, CommandTable& table) {
  auto sim = std::make_shared<SimOptions>();
  CLI::App* cmd = addSimSubcommand(app, *sim);
  table.add(cmd, [sim](const GlobalOptions& options) { return runSim(options, *sim); });
}

}  // namespace zephlo::host
