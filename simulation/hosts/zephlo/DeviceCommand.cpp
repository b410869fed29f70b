// zephlo device: the simulated device's own settings (device.plist in the root).
#include <cstdio>
#include <functional>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/DeviceState.h"
#include "hosts/zephlo/JsonValue.h"
#include "hosts/zephlo/Output.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"

namespace zephlo::host {
namespace {

// The parser writes into these fields by reference when the command line is parsed, after
// addDeviceCommand has returned, so the object has to outlive that call: set's handler holds it
// through a shared_ptr.
struct DeviceSetOptions {
  std::string key;
  std::string value;
};

// With --json the whole state is one object on one line. As text, the root comes first, then one
// setting a line with its key padded to 24 columns.
void printState(const GlobalOptions& options, const platform::Dictionary& state) {
  if (options.json) {
    writeLine(JsonObjectLine().addAll(state).line());
    return;
  }
  writeLinef("Device  %s", currentRoot().c_str());
  for (const auto& [k, v] : state)
    writeLinef("  %-24s %s", printable(k).c_str(), platform::describe(v).c_str());
}

Outcome runShow(const GlobalOptions& options) {
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  // The device as this command sees it: the file, with the command line's overrides.
  printState(options, currentDeviceState());
  return Outcome::done();
}

// Changes the state file with `change` and prints the state it then holds.
Outcome changeAndPrintState(const GlobalOptions& options,
                            const std::function<void(platform::Dictionary&)>& change) {
  // Filled inside the update below, because the dictionary the callback gets is a working copy
  // that is gone once the update returns. It is printed after the write has succeeded, without
  // this command's overrides, so it shows what the file holds.
  platform::Dictionary state;
  if (auto updated = updateDeviceState(currentRoot(),
                                       [&](platform::Dictionary& d) {
                                         change(d);
                                         state = d;
                                         // True asks for the write even when the change left the
                                         // state as it was.
                                         return true;
                                       });
      !updated) {
    return Outcome::notDone(updated.error());
  }
  printState(options, state);
  return Outcome::done();
}

Outcome runReset(const GlobalOptions& options) {
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  return changeAndPrintState(options, [](platform::Dictionary& d) { d = deviceStateDefaults(); });
}

// Mistakes in the arguments are thrown as UsageError before the device is opened, so a refused
// value installs nothing and leaves device.plist alone. What goes wrong with the root or the file
// afterwards is returned as notDone.
Outcome runSet(const GlobalOptions& options, const DeviceSetOptions& s) {
  // VALUE is JSON when it parses as JSON, else text. It is read before the key is looked at,
  // so that any key meets the same bound. The value goes into device.plist's dictionary, one
  // level down: nested deeper than the readers accept, it would make the whole file unreadable
  // and the device would start over from its defaults on the next command.
  constexpr int kMaxValueDepth = platform::kMaxPropertyListDepth - 1;
  auto parsed = parseJsonArgument(s.value, kMaxValueDepth);
  if (parsed.outcome == JsonArgument::Outcome::TooDeep) {
    throw UsageError{"the value nests deeper than " + std::to_string(kMaxValueDepth) +
                     " arrays and objects, more than device.plist can hold"};
  }
  // For example, dark does not parse as JSON and is taken as text, while 5 parses and becomes a
  // number: as the Language it is then refused by validateDeviceValue, and to be text it must come
  // with its JSON quotes, "5".
  platform::Value value = parsed.outcome == JsonArgument::Outcome::Value ? std::move(parsed.value)
                                                                         : platform::Value(s.value);
  if (value.isNothing()) throw UsageError{"a value is required (null is not one)"};
  // What device.plist cannot hold could never be written: said before anything is.
  if (auto lost = platform::xmlCannotHold(value)) {
    throw UsageError{"the value cannot be stored: " + *lost};
  }
  // The key is judged here, an unknown one included. The check has to be the one stateOf uses when
  // it reads the file: a value that got past here and failed there would be written and then read
  // back as its default.
  if (auto error = validateDeviceValue(s.key, value)) throw UsageError{*error};
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  return changeAndPrintState(options,
                             [&](platform::Dictionary& d) { d.insert_or_assign(s.key, value); });
}

// Runs one change on the list of paired devices inside a single update of the state file, then
// reports that list alone rather than the whole state as changeAndPrintState does.
Outcome editDevices(const GlobalOptions& options,
                    const std::function<void(platform::Array&)>& change) {
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());
  platform::Value devices;
  if (auto updated = updateDeviceState(currentRoot(),
                                       [&](platform::Dictionary& d) {
                                         // The reference points into the dictionary being edited,
                                         // so the change lands in the state that is written.
                                         // asArray() needs an array, hence the check before it.
                                         auto& paired = d[kStatePairedBluetoothDevices];
                                         if (!paired.isArray()) paired = platform::Array{};
                                         change(paired.asArray());
                                         // Copied after the change, for the report once the file
                                         // is written.
                                         devices = paired;
                                         return true;
                                       });
      !updated) {
    return Outcome::notDone(updated.error());
  }
  say(options, {{"PairedBluetoothDevices", devices}},
      "paired Bluetooth devices: " + platform::describe(devices));
  return Outcome::done();
}

}  // namespace

// Handlers are only registered here and run later, so whatever the parser fills for them is held
// by shared_ptr and captured by value. Both device and bluetooth require a subcommand, so neither
// does anything when given alone.
void addDeviceCommand(CLI::App& app, CommandTable& table) {
  CLI::App* device = app.add_subcommand("device", "The simulated device's own settings");
  device->require_subcommand(1);
  CLI::App* show = device->add_subcommand(
      "show", "Print the device's settings (with this command's --lang, --style, ... over them)");
  table.add(show, runShow);
  table.add(device->add_subcommand("reset",
                                   "Put every setting back to its default (device.plist as on a "
                                   "fresh root: no apps, no paired devices, the service's too)"),
            runReset);

  auto setOpts = std::make_shared<DeviceSetOptions>();
  CLI::App* set = device->add_subcommand(
      "set",
      "Change one setting for good: CoreFoundationVersion, Idiom, InterfaceStyle, Language, "
      "InstalledURLSchemes, PairedBluetoothDevices (VALUE is JSON when it parses, else text)");
  set->add_option("key", setOpts->key, "The setting")->required();
  set->add_option("value", setOpts->value, "Its new value")->required();
  table.add(set, [setOpts](const GlobalOptions& options) { return runSet(options, *setOpts); });

  CLI::App* bluetooth = device->add_subcommand("bluetooth", "The paired Bluetooth devices");
  bluetooth->require_subcommand(1);
  auto name = std::make_shared<std::string>();
  CLI::App* add = bluetooth->add_subcommand("add", "Pair a device with this name");
  add->add_option("name", *name, "The device's name, as it reports it")->required();
  table.add(add, [name](const GlobalOptions& options) {
    // Checked before editDevices opens the device, so a name that is refused changes nothing on
    // the root.
    requireStorableText("a device's name", *name);
    return editDevices(options, [&](platform::Array& devices) {
      // Names are not compared with those already paired: adding the same name twice gives two
      // entries.
      devices.push_back(platform::Dictionary{{"name", platform::Value(*name)}});
    });
  });
  table.add(bluetooth->add_subcommand("add-unnamed", "Pair a device that reports no name"),
            [](const GlobalOptions& options) {
              return editDevices(options, [](platform::Array& devices) {
                // An entry without "name" is how an unnamed device is stored. validateDeviceValue
                // accepts it, and applyDeviceState turns it into a device whose name is nullopt,
                // which is not the same as an empty name.
                devices.push_back(platform::Dictionary{});
              });
            });
  table.add(bluetooth->add_subcommand("clear", "Unpair every device"),
            [](const GlobalOptions& options) {
              // The key stays, with an empty array as its value.
              return editDevices(options, [](platform::Array& devices) { devices.clear(); });
            });
}

}  // namespace zephlo::host
