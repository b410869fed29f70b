// zephlo sim (the zephlo-sim program, which `zephlo sim` starts): a phone in the browser. A local
// web server whose every request that reads or changes the device runs on the host's main run
// loop, where the deliverables run; the page (web/) only shows the state it is given and sends
// the user's actions.
//
// The page writes the user's files, so the server answers only itself: a request whose Host is
// not the address it serves, or whose Origin is another site, is refused (403), and every answer
// forbids framing and sniffing (RequestChecks.h); state changes only by POST of an
// application/json body of at most 64 KiB whatever its transfer coding (413 past it, 411 without
// a length, 415 for another type: PageConnection.h); files are served only from its own folder
// and from the device's Library (PageRoutes.h). The server itself, its thread and its limits:
// PageServer.h. This file starts the session, the server and its thread, and ends them.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/sim/PageServer.h"
#include "hosts/zephlo/sim/RequestChecks.h"
#include "hosts/zephlo/sim/SimOptions.h"
#include "hosts/zephlo/sim/SimSession.h"
#include "platform/base/DeviceRoot.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::host {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using page::PageServer;

// An address as it stands before ":port" (an IPv6 one in brackets).
std::string hostPart(const std::string& address) {
  return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

// The session, whose changes go to the server once it listens (`live`). Throws what keeps the
// device from being played.
std::unique_ptr<SimSession> openSession(const GlobalOptions& options, asio::io_context& io,
                                        PageServer*& live) {
  return std::make_unique<SimSession>(options, [&io, &live](std::uint64_t seq) {
    if (live) asio::post(io, [server = live, seq] { server->publish(seq); });
  });
}

// Why the server cannot listen where it was asked to; empty once it listens.
std::string listenAsAsked(PageServer& server, const SimOptions& sim) {
  if (const std::string error = server.listen(sim.listen, sim.port); !error.empty()) {
    return "cannot listen on " + printable(hostPart(sim.listen)) + ":" + std::to_string(sim.port) +
           ": " + error;
  }
  if (!page::isLoopback(sim.listen)) {
    std::fprintf(
        stderr,
        "zephlo sim: warning: listening on %s, not loopback; the page can change this device's "
        "files (it still answers only requests addressed to it)\n",
        printable(sim.listen).c_str());
  }
  return {};
}

// The server's thread: a handler that throws (out of memory, say) ends its own work only.
void runServerLoop(asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zephlo sim: %s\n", printableLine(e.what()).c_str());
    }
  }
}

// The main loop until an interrupt; what ended it otherwise (work on it that throws, out of
// memory say), kept so that the server is stopped and its thread joined before it goes on to
// main: a thread left running would abort the process.
std::exception_ptr runMainLoop(const SimOptions& sim, const PageServer& server) {
  try {
    stopRunLoopOnInterrupt();
    writeLinef("zephlo sim: open http://%s:%d/ (device %s; Ctrl-C to stop)",
               hostPart(sim.listen).c_str(), server.port(),
               printable(platform::deviceRoot().native()).c_str());
    while (!interrupted()) platform::RunLoop::main().run();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Stops the server; answers still waiting for the main loop are made while it winds down. Its
// loop ends once every connection has.
void windDown(asio::io_context& io, PageServer& server, const std::atomic<bool>& ioDone,
              std::exception_ptr& failure) {
  asio::post(io, [&server] { server.stop(); });
  while (!ioDone) {
    try {
      platform::RunLoop::main().runUntil([&] { return ioDone.load(); },
                                         std::chrono::milliseconds(20));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
}

Outcome runSim(const GlobalOptions& options, const SimOptions& sim) {
  if (sim.port < 0 || sim.port > 65535) throw UsageError{"--port must be between 0 and 65535"};
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  const fs::path web = page::webDirectory();
  if (!fs::is_regular_file(web / "index.html")) {
    return Outcome::notDone("the page is missing (looked in " + printable(web.native()) + ")");
  }

  // Declared in this order so that the session and the server go before the loop they post to.
  asio::io_context io(1);
  PageServer* live = nullptr;
  std::unique_ptr<SimSession> session;
  try {
    session = openSession(options, io, live);
  } catch (const std::runtime_error& e) {
    return Outcome::notDone(e.what());
  }
  PageServer server(io, sim, web, *session);
  if (const std::string why = listenAsAsked(server, sim); !why.empty())
    return Outcome::notDone(why);
  live = &server;
  server.start();
  std::atomic<bool> ioDone{false};
  std::thread ioThread([&] {
    runServerLoop(io);
    ioDone = true;
  });

  std::exception_ptr failure = runMainLoop(sim, server);
  windDown(io, server, ioDone, failure);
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
