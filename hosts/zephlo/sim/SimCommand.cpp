// zephlo sim (the zephlo-sim program, which `zephlo sim` starts): a phone in the browser. A local web server whose every request runs on the host's
// main run loop, where the deliverables run; the page (web/) only shows the state it is given
// and sends the user's actions.
//
// The page writes the user's files, so the server answers only itself: a request whose Host is
// not the address it serves, or whose Origin is another site, is refused (403); state changes
// only by POST with a JSON body of at most 64 KiB; files are served only from its own folder and
// from the device's Library (no path outside them, whatever the request says).
#include <httplib.h>
#include <arpa/inet.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>

#include "../Command.h"
#include "../JsonValue.h"
#include "../Output.h"
#include "SimOptions.h"
#include "SimSession.h"
#include "dispatch/RunLoop.h"
#include "foundation/DeviceRoot.h"

namespace zephlo::host {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxBody = 64 * 1024;

// Runs `work` on the main run loop and waits for its result.
template <typename T>
T onMain(std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  platform::RunLoop::main().post([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return result.get();
}

// A stream's provider runs outside the server library's guard against exceptions, where one
// would end the server: out of memory ends just that stream instead (the page reconnects).
template <typename F>
auto endOnOutOfMemory(F provider) {
  return [provider](size_t offset, httplib::DataSink& sink) mutable {
    try {
      return provider(offset, sink);
    } catch (const std::bad_alloc&) {
      return false;
    }
  };
}

// Change notifications for the event streams: a sequence number and a condition to wait on.
class ChangeFeed {
 public:
  void publish(std::uint64_t seq) {
    {
      std::lock_guard lock(mutex_);
      seq_ = seq;
    }
    changed_.notify_all();
  }
  // Waits until the sequence passes `seen` or the timeout runs out; returns the sequence.
  std::uint64_t waitPast(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return seq_ != seen || closing_; });
    return seq_;
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
  }
  bool closing() {
    std::lock_guard lock(mutex_);
    return closing_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t seq_ = 0;
  bool closing_ = false;
};

fs::path webDirectory() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path() / "share/zephlo/web";
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string contentType(const fs::path& p) {
  const auto ext = p.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".json") return "application/json";
  return "application/octet-stream";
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
  if (host.size() <= suffix.size() || host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string name = host.substr(0, host.size() - suffix.size());
  const std::string listenName = listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
  if (name == listenName || name == "localhost" || name == "127.0.0.1" || name == "[::1]") return true;
  const bool wildcard = listen == "0.0.0.0" || listen == "::";
  return wildcard && isIpLiteral(name);
}

bool isLoopback(const std::string& address) {
  return address == "127.0.0.1" || address == "localhost" || address == "::1" ||
         address.rfind("127.", 0) == 0;
}

int runSim(const GlobalOptions& options, const SimOptions& sim) {
  if (sim.port < 0 || sim.port > 65535) throw UsageError{"--port must be between 0 and 65535"};
  if (!openDeviceFor(options)) return kExitFailure;
  const fs::path web = webDirectory();
  if (!fs::is_regular_file(web / "index.html")) {
    std::fprintf(stderr, "zephlo sim: the page is missing (looked in %s)\n", web.c_str());
    return kExitFailure;
  }

  ChangeFeed feed;
  std::unique_ptr<SimSession> session;
  try {
    session =
        std::make_unique<SimSession>(options, [&feed](std::uint64_t seq) { feed.publish(seq); });
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "zephlo sim: %s\n", e.what());
    return kExitFailure;
  }

  httplib::Server server;
  server.set_payload_max_length(kMaxBody);
  int port = sim.port;
  std::atomic<int> boundPort{0};

  // Only requests that come from the page itself.
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    const std::string host = req.get_header_value("Host");
    const bool ok = hostAllowed(host, sim.listen, boundPort.load()) && (origin.empty() || origin == "http://" + host);
    if (!ok) {
      res.status = 403;
      res.set_content("{\"error\":\"refused: this page answers only itself\"}", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  auto jsonReply = [](httplib::Response& res, const SimJson& j, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(jsonLine(j), "application/json");
  };

  server.Get("/api/state", [&](const httplib::Request&, httplib::Response& res) {
    jsonReply(res, onMain<SimJson>([&] { return session->state(); }));
  });

  server.Post("/api/action", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      jsonReply(res, {{"error", "actions are JSON (Content-Type: application/json)"}}, 415);
      return;
    }
    auto action = nlohmann::json::parse(req.body, nullptr, false);
    if (action.is_discarded()) {
      jsonReply(res, {{"error", "the body is not JSON"}}, 400);
      return;
    }
    struct Outcome {
      SimJson body;
      int status;
    };
    auto outcome = onMain<Outcome>([&]() -> Outcome {
      try {
        return {session->act(action), 200};
      } catch (const SimError& e) {
        return {{{"error", e.message}}, 400};
      } catch (const std::bad_alloc&) {
        return {{{"error", "out of memory"}}, 500};
      } catch (const std::exception& e) {
        return {{{"error", e.what()}}, 400};
      }
    });
    jsonReply(res, outcome.body, outcome.status);
  });

  // The server library answers 500 when a handler throws (out of memory included) and goes on
  // serving. A stream's provider runs outside that guard, see endOnOutOfMemory.
  server.Get("/api/events", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<std::uint64_t>(~0ull);
    res.set_chunked_content_provider(
        "text/event-stream", endOnOutOfMemory([&feed, seen](size_t, httplib::DataSink& sink) {
          if (*seen == ~0ull) {
            *seen = feed.waitPast(~0ull, std::chrono::milliseconds(0));
            const std::string hello =
                "retry: 1000\nevent: change\ndata: " + std::to_string(*seen) + "\n\n";
            return sink.write(hello.data(), hello.size());
          }
          const std::uint64_t now = feed.waitPast(*seen, std::chrono::seconds(15));
          if (feed.closing()) {
            sink.done();
            return true;
          }
          std::string chunk;
          if (now != *seen) {
            *seen = now;
            chunk = "event: change\ndata: " + std::to_string(now) + "\n\n";
          } else {
            chunk = ": keep-alive\n\n";
          }
          return sink.write(chunk.data(), chunk.size());
        }));
  });

  server.Get(R"(/device/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    // Device paths of the bundles' images: /device/Library/..., served from the root's Library.
    const std::string path = req.matches[1].str();
    auto file = path.rfind("Library/", 0) == 0
                    ? fileUnder(platform::deviceRoot() / "Library", path.substr(8))
                    : std::nullopt;
    if (!file) {
      res.status = 404;
      return;
    }
    if (auto bytes = readFile(*file)) res.set_content(*bytes, contentType(*file));
  });

  server.Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    std::string rel = req.matches[1].str();
    if (rel.empty()) rel = "index.html";
    auto file = fileUnder(web, rel);
    if (!file) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    if (auto bytes = readFile(*file)) res.set_content(*bytes, contentType(*file));
  });

  if (port == 0) {
    port = server.bind_to_any_port(sim.listen);
  } else if (!server.bind_to_port(sim.listen, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "zephlo sim: cannot listen on %s:%d\n", sim.listen.c_str(), sim.port);
    return kExitFailure;
  }
  boundPort = port;
  if (!isLoopback(sim.listen)) {
    std::fprintf(
        stderr,
        "zephlo sim: warning: listening on %s, not loopback; the page can change this device's "
        "files (it still answers only requests addressed to it)\n",
        sim.listen.c_str());
  }
  std::thread serverThread([&] { server.listen_after_bind(); });

  // Whatever ends the main loop (an interrupt, or work on it that throws, out of memory say),
  // the server is stopped and its thread joined before the error goes on to main: a thread
  // left running would abort the process.
  std::exception_ptr failure;
  try {
    stopRunLoopOnInterrupt();

    const std::string host =
        sim.listen.find(':') != std::string::npos ? "[" + sim.listen + "]" : sim.listen;
    writeLinef("zephlo sim: open http://%s:%d/ (device %s; Ctrl-C to stop)", host.c_str(), port,
               platform::deviceRoot().c_str());

    while (!interrupted()) platform::RunLoop::main().run();
  } catch (...) {
    failure = std::current_exception();
  }
  feed.close();
  server.stop();
  // Requests still waiting for the main loop get their answers while the server winds down.
  while (serverThread.joinable()) {
    try {
      platform::RunLoop::main().runUntil(nullptr, std::chrono::milliseconds(20));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (!server.is_running()) {
      serverThread.join();
    }
  }
  if (failure) std::rethrow_exception(failure);
  writeLine("zephlo sim: stopped");
  return kExitOk;
}

}  // namespace

void addSimCommand(CLI::App& app, CommandTable& table) {
  auto sim = std::make_shared<SimOptions>();
  CLI::App* cmd = addSimSubcommand(app, *sim);
  table.add(cmd, [sim](const GlobalOptions& options) { return runSim(options, *sim); });
}

}  // namespace zephlo::host
