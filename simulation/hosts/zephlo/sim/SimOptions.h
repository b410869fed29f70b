// The `sim` subcommand's options, declared once for both programs that know the command: the
// zephlo host, which hands `zephlo sim` over to the server program, and zephlo-sim, the server.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zephlo::host {

struct SimOptions {
  int port = 8642;
  std::string listen = "127.0.0.1";
  // Seconds a new connection may send nothing before it is cut: long enough for any client that
  // means to ask (a client writes its request as it connects; a browser uses the sockets it opens
  // ahead within its page load), short enough that silent sockets cannot hold the connection cap.
  double silentTimeout = 5;
};

inline CLI::App* addSimSubcommand(CLI::App& app, SimOptions& sim) {
  CLI::App* cmd = app.add_subcommand(
      "sim",
      "A phone in the browser: the panes, the tile, the switch and the listener on this device");
  cmd->add_option("--port", sim.port, "Port to serve (0 picks a free one; default 8642)");
  cmd->add_option("--listen", sim.listen, "Address to listen on (default 127.0.0.1)");
  cmd->add_option("--silent-timeout", sim.silentTimeout,
                  "Seconds a new connection may send nothing before it is cut (default 5)")
      ->check(CLI::Range(0.01, 3600.0));
  return cmd;
}

}  // namespace zephlo::host
