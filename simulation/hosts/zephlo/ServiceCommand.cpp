// zephlo service: the stand-in of the Zephlo service (servicestandin/, not a deliverable) on the
// simulated device. Each subcommand is one event (a network joined or left, the Settings app's
// Wi-Fi list, the lock screen, a Bluetooth device); `run` observes the four signals and answers
// each until interrupted. Every action prints as one line, or one JSON object with --json.

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/JsonObjectLine.h"
#include "hosts/zephlo/NumberOptions.h"
#include "hosts/zephlo/Output.h"
#include "hosts/zephlo/SignalObserving.h"
#include "prefcontract/SignalNames.h"
#include "servicestandin/ServiceActionText.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"

namespace zephlo::host {
namespace {

namespace ss = servicestandin;

struct JoinOptions {
  std::string name;
  long rssi = -50;
  std::string security = "WPA2";
  std::optional<std::string> mac;
};

struct BluetoothOptions {
  std::string name;
};

void printAction(const GlobalOptions& options, const ss::Action& action) {
  platform::effect::ServiceActed acted{ss::actionFields(action), {}};
  if (!options.json) {
    acted.lines = ss::actionLines(action, [](std::string_view s) { return printable(s); });
  }
  showEffect(options.mode(), acted);
}

// Runs one event and prints what the service did; false when something could not be kept.
bool serviceStep(const GlobalOptions& options, const ss::Event& event, const char* command) {
  // The actions first, then the writes they caused (the history log's).
  holdEffects();
  const auto step = ss::handleServiceEvent(
      event, [](const auto& change) { return updateDeviceState(currentRoot(), change); });
  for (const auto& a : step.actions) printAction(options, a);
  releaseEffects();
  for (const auto& p : step.problems) {
    writeErrorLinef("zephlo service %s: %s", command, printableLine(p).c_str());
  }
  return step.problems.empty();
}

CommandRunner oneEvent(const char* command, std::function<ss::Event()> make) {
  return [command, make](const GlobalOptions& options) {
    const ss::Event event = make();  // a usage error before the device is opened
    if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
    return serviceStep(options, event, command) ? Outcome::done() : Outcome::notDone();
  };
}

Outcome runService(const GlobalOptions& options) {
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  const std::vector<std::string> names(kAllSignals.begin(), kAllSignals.end());
  const bool ok = observeSignals(
      {"zephlo service run", "observe", "observing"}, names,
      [&options](std::string_view arrived) {
        printSignal(options, arrived);
        // A step that could not keep the state or the log says so and the service goes on.
        serviceStep(options, ss::event::Signal{std::string(arrived)}, "run");
      },
      std::nullopt);
  return ok ? Outcome::done() : Outcome::notDone();
}

}  // namespace

void addServiceCommand(CLI::App& app, CommandTable& table) {
  CLI::App* service = app.add_subcommand(
      "service",
      "The stand-in of the Zephlo service (not a deliverable): what it does on each event");
  service->require_subcommand(1);

  auto join = std::make_shared<JoinOptions>();
  CLI::App* j = service->add_subcommand("join", "Join a Wi-Fi network");
  j->add_option("name", join->name, "The network's name (SSID), exactly")->required();
  j->add_option("--rssi", join->rssi, "Signal strength in dBm, -127 to 0 (default -50)")
      ->check(wholeNumber())
      ->check(CLI::Range(-127L, 0L));
  j->add_option("--security", join->security, "Security type (default WPA2)");
  j->add_option("--mac", join->mac, "The access point's address (default: made from the name)");
  table.add(j, oneEvent("join", [join] {
              if (join->name.empty()) throw UsageError{"a network's name cannot be empty"};
              requireStorableText("a network's name", join->name);
              requireStorableText("a security type", join->security);
              if (join->mac) requireStorableText("an address", *join->mac);
              ss::Network n{join->name, static_cast<int>(join->rssi), join->security,
                            join->mac.value_or(ss::defaultMac(join->name))};
              return ss::Event{ss::event::Join{std::move(n)}};
            }));

  table.add(service->add_subcommand("leave", "Leave the joined Wi-Fi network"),
            oneEvent("leave", [] { return ss::Event{ss::event::Leave{}}; }));
  table.add(service->add_subcommand("wifi-list", "Show the Settings app's Wi-Fi list"),
            oneEvent("wifi-list", [] { return ss::Event{ss::event::WifiListShown{}}; }));
  table.add(service->add_subcommand("lock", "The lock screen asks for the passcode"),
            oneEvent("lock", [] { return ss::Event{ss::event::Lock{}}; }));

  CLI::App* bt = service->add_subcommand("bluetooth", "A Bluetooth device connects or disconnects");
  bt->require_subcommand(1);
  auto connect = std::make_shared<BluetoothOptions>();
  CLI::App* c = bt->add_subcommand("connect", "A device connects (and is paired, if it was not)");
  c->add_option("name", connect->name, "The device's name, exactly")->required();
  table.add(c, oneEvent("bluetooth connect", [connect] {
              if (connect->name.empty()) throw UsageError{"a device's name cannot be empty"};
              requireStorableText("a device's name", connect->name);
              return ss::Event{ss::event::BluetoothConnect{connect->name}};
            }));
  auto disconnect = std::make_shared<BluetoothOptions>();
  CLI::App* d = bt->add_subcommand("disconnect", "A connected device disconnects");
  d->add_option("name", disconnect->name, "The device's name, exactly")->required();
  table.add(d, oneEvent("bluetooth disconnect", [disconnect] {
              if (disconnect->name.empty()) throw UsageError{"a device's name cannot be empty"};
              requireStorableText("a device's name", disconnect->name);
              return ss::Event{ss::event::BluetoothDisconnect{disconnect->name}};
            }));

  table.add(
      service->add_subcommand(
          "run", "Observe the four signals and print what the service does, until interrupted"),
      CommandRunner(runService));
}

}  // namespace zephlo::host
