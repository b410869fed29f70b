#include "hosts/zephlo/sim/PageRoutes.h"

#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>

#include "hosts/zephlo/sim/OnMainLoop.h"
#include "hosts/zephlo/sim/PageTransport.h"
#include "platform/base/DeviceRoot.h"
#include "zephlo/BuildInfo.h"

namespace zephlo::host::page {

namespace fs = std::filesystem;

namespace {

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

Response fileResponse(unsigned version, const std::optional<fs::path>& file) {
  std::optional<std::string> bytes = file ? readFile(*file) : std::nullopt;
  Response res{bytes ? http::status::ok : http::status::not_found, version};
  res.set(http::field::content_type,
          bytes ? contentType(*file) : std::string("text/plain; charset=utf-8"));
  res.body() = bytes ? std::move(*bytes) : std::string("not found");
  return res;
}

}  // namespace

fs::path webDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return (exe.parent_path() / ZEPHLO_WEB_DIR_FROM_PRIVATE_DIR).lexically_normal();
}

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

bool Route::takes(http::verb method) const {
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

const char* Route::allow() const {
  return kind == action ? "POST" : kind == live || kind == events ? "GET" : "GET, HEAD";
}

Route routeOf(const std::string& path) {
  if (path == "/api/state") return {Route::state};
  if (path == "/api/action") return {Route::action};
  if (path == "/api/live") return {Route::live};
  if (path == "/api/events") return {Route::events};
  if (path.rfind("/device/", 0) == 0) return {Route::device};
  return {Route::file};
}

awaitable<Response> PageRoutes::answer(const Request& req, Route route, const std::string& path) {
  if (route.kind == Route::state || route.kind == Route::action) {
    Response res = co_await fromSession(req, route);
    co_return res;
  }
  co_return file(req.version(), route, path);
}

// The state, or an action's outcome, made on the main run loop while this loop serves everyone
// else.
awaitable<Response> PageRoutes::fromSession(const Request& req, Route route) {
  const unsigned version = req.version();
  std::optional<std::string> failure;
  try {
    if (route.kind == Route::state) {
      // Named, not a temporary of the co_await: g++ 12 destroys some of those twice.
      std::function<SimJson()> work = [this] { return session_.state(); };
      SimJson st = co_await onMain<SimJson>(std::move(work), kAwait);
      co_return jsonAnswer(version, http::status::ok, st);
    }
    Response res = co_await act(req);
    co_return res;
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& e) {
    failure = e.what();
  }
  co_return jsonAnswer(version, http::status::internal_server_error, {{"error", *failure}});
}

// An action's refusal is the session's answer (SimError: its reason and status), not a failure
// of the server. The state it answers with is made in a second task on the main loop: the loop
// runs the sources that are readable before it takes more posted work, so by then what the
// action set off at once has run (its own signals delivered back to this process, the change
// of the files it wrote), the answer shows it, and the page has no change left to fetch.
awaitable<Response> PageRoutes::act(const Request& req) {
  const unsigned version = req.version();
  auto action = nlohmann::json::parse(req.body(), nullptr, false);
  if (action.is_discarded()) {
    co_return jsonAnswer(version, http::status::bad_request, {{"error", "the body is not JSON"}});
  }
  struct Outcome {
    SimJson body;
    http::status status = http::status::ok;
  };
  std::function<Outcome()> work = [this, action = std::move(action)]() -> Outcome {
    try {
      session_.act(action);
      return {SimJson(), http::status::ok};
    } catch (const SimError& e) {
      return {{{"error", e.message}}, static_cast<http::status>(e.status)};
    } catch (const std::bad_alloc&) {
      return {{{"error", "out of memory"}}, http::status::internal_server_error};
    } catch (const std::exception& e) {
      return {{{"error", e.what()}}, http::status::bad_request};
    }
  };
  Outcome outcome = co_await onMain<Outcome>(std::move(work), kAwait);
  if (outcome.status == http::status::ok) {
    std::function<SimJson()> state = [this] { return session_.state(); };
    outcome.body = co_await onMain<SimJson>(std::move(state), kAwait);
  }
  co_return jsonAnswer(version, outcome.status, outcome.body);
}

Response PageRoutes::file(unsigned version, Route route, const std::string& path) const {
  if (route.kind == Route::device) {
    // Device paths of the bundles' images: /device/Library/..., served from the root's Library.
    const std::string rest = path.substr(8);
    auto found = rest.rfind("Library/", 0) == 0
                     ? fileUnder(platform::deviceRoot() / "Library", rest.substr(8))
                     : std::nullopt;
    return fileResponse(version, found);
  }
  // The typeface from fonts-inter's own folder: the page ships no copy of it.
  if (path.starts_with("/fonts/")) {
    return fileResponse(version, fileUnder(ZEPHLO_INTER_DIR, path.substr(7)));
  }
  return fileResponse(version, fileUnder(web_, path == "/" ? "index.html" : path.substr(1)));
}

}  // namespace zephlo::host::page
