// What every zephlo command shares: the global options, the device it runs against, and the
// way a command reports its outcome.
#pragma once

#include <CLI/CLI.hpp>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/zephlo/DeviceState.h"
#include "hosts/zephlo/EffectPrinter.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/Outcome.h"
#include "platform/base/Expected.h"
#include "platform/base/TextEncoding.h"

namespace zephlo::host {

struct GlobalOptions {
  std::optional<std::string> root;
  bool json = false;
  DeviceOverrides device;
  OutputMode mode() const { return json ? OutputMode::Json : OutputMode::Text; }
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A usage error found after parsing (a value of the wrong kind, an unknown name): thrown, since
// it ends the command wherever it is found, and taken at the command's boundary for
// Outcome::usage (exit 2). Not a std::runtime_error, which is taken for Outcome::notDone.
struct UsageError : std::exception {
  explicit UsageError(std::string text) : message(std::move(text)) {}
  const char* what() const noexcept override { return message.c_str(); }
  std::string message;
};

// A text typed on the command line that a file would store, refused as a usage error when the
// file (XML) could not hold it: `what` names it ("a network's name").
inline void requireStorableText(std::string_view what, std::string_view text) {
  if (auto why = platform::xmlCannotHoldText(text)) {
    throw UsageError{std::string(what) + " " + *why + " cannot be stored"};
  }
}

// One line of the command's own output: JSON with --json, else the text.
void say(const GlobalOptions& options, const JsonObjectLine& json, const std::string& text);

// Runs a command and gives its outcome. A UsageError thrown from it is a usage outcome, a
// std::runtime_error a "not done" one, each with its message.
using CommandRunner = std::function<Outcome(const GlobalOptions&)>;

// A runner for a command with options of its own, parsed into `options`.
template <typename Options, typename F>
CommandRunner withOptions(std::shared_ptr<Options> options, F run) {
  return [options, run](const GlobalOptions& global) { return run(global, *options); };
}

// Commands register their subcommands here; main runs the one that was parsed.
class CommandTable {
 public:
  void add(CLI::App* command, CommandRunner runner) { runners_[command] = std::move(runner); }
  const CommandRunner* find(CLI::App* command) const {
    auto it = runners_.find(command);
    return it == runners_.end() ? nullptr : &it->second;
  }

 private:
  std::map<CLI::App*, CommandRunner> runners_;
};

// Opens the device for a command: chooses the root, installs the deliverables, applies the
// device state (with the command line's overrides, for this command only), sets up the notify
// centre and the effect printer. Why it can't, when it can't (a root that cannot be chosen is a
// UsageError).
platform::Expected<void> openDeviceFor(const GlobalOptions& options);

// SIGINT and SIGTERM stop the main run loop (and set interrupted()), so a long-running command
// ends cleanly.
void stopRunLoopOnInterrupt();
bool interrupted();

// The root the command runs on (after openDeviceFor).
const std::filesystem::path& currentRoot();
// The device state the command runs on: the file as openDeviceFor read it, with the command
// line's overrides over it.
const platform::Dictionary& currentDeviceState();

void addWatchCommand(CLI::App& app, CommandTable& table);
void addPrefsCommand(CLI::App& app, CommandTable& table);
void addDeviceCommand(CLI::App& app, CommandTable& table);
void addSettingsCommand(CLI::App& app, CommandTable& table);
void addHistoryCommand(CLI::App& app, CommandTable& table);
void addControlCenterCommand(CLI::App& app, CommandTable& table);
void addSwitchCommand(CLI::App& app, CommandTable& table);
void addActivatorCommand(CLI::App& app, CommandTable& table);
void addLinkCommand(CLI::App& app, CommandTable& table);
void addSimCommand(CLI::App& app, CommandTable& table);
void addServiceCommand(CLI::App& app, CommandTable& table);

class SettingsApp;
// Opens the device and the Settings app on a pane; why when it can't.
platform::Expected<SettingsApp*> openSettingsApp(const GlobalOptions& options,
                                                 const std::string& paneName);
// Prints what the top controller presents and, when asked, answers it with the action of that
// title (a UsageError when there is none).
void answerPresented(const GlobalOptions& options, SettingsApp& app,
                     const std::optional<std::string>& choose);

}  // namespace zephlo::host
