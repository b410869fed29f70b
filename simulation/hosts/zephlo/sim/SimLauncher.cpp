// `zephlo sim` in the zephlo host: the web server lives in its own program, zephlo-sim, beside
// this one, so that the host's every other command starts without the web server's code and
// its thread. The host checks the options, then replaces itself with zephlo-sim and the same
// command line (same process, so signals and exit status are the server's).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/sim/SimOptions.h"
#include "platform/base/AtomicFile.h"
#include "zephlo/BuildInfo.h"

namespace zephlo::host {
namespace {

namespace fs = std::filesystem;

Outcome launchSim(const SimOptions& sim) {
  if (sim.port < 0 || sim.port > 65535) throw UsageError{"--port must be between 0 and 65535"};
  std::error_code ec;
  const fs::path server = (fs::read_symlink("/proc/self/exe", ec).parent_path() /
                           ZEPHLO_PRIVATE_DIR_FROM_BINDIR / "zephlo-sim")
                              .lexically_normal();
  // The command line exactly as given, from the kernel's copy of it.
  const auto cmdline = platform::readWholeFile("/proc/self/cmdline");
  if (!cmdline) throw std::runtime_error("cannot read its own command line");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < cmdline->size();) {
    const std::size_t end = cmdline->find('\0', at);
    args.push_back(cmdline->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(server.c_str(), argv.data());
  throw std::runtime_error("cannot start " + server.string() + ": " + std::strerror(errno));
}

}  // namespace

void addSimCommand(CLI::App& app, CommandTable& table) {
  auto sim = std::make_shared<SimOptions>();
  CLI::App* cmd = addSimSubcommand(app, *sim);
  table.add(cmd, [sim](const GlobalOptions&) { return launchSim(*sim); });
}

}  // namespace zephlo::host
