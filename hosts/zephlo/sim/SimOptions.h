// The `sim` subcommand's options, declared once for both programs that know the command: the
// zephlo host, which hands `zephlo sim` over to the server program, and zephlo-sim, the server.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zephlo::host {

struct SimOptions {
  int port = 8642;
  std::string listen = "127.0.0.1";
};

inline CLI::App* addSimSubcommand(CLI::App& app, SimOptions& sim) {
  CLI::App* cmd = app.add_subcommand(
      "sim",
      "A phone in the browser: the panes, the tile, the switch and the listener on this device");
  cmd->add_option("--port", sim.port, "Port to serve (0 picks a free one; default 8642)");
  cmd->add_option("--listen", sim.listen, "Address to listen on (default 127.0.0.1)");
  return cmd;
}

}  // namespace zephlo::host
