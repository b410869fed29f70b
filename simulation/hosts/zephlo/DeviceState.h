// The simulated device's own settings, kept in <root>/device.plist: the platform version, the
// idiom, the interface style, the language, the apps installed (URL schemes they open) and the
// paired Bluetooth devices. The host applies them to the platform before a deliverable runs.
// The same file keeps what the service stand-in changes (Wi-Fi, cellular data, the joined
// network, the connected Bluetooth devices: servicestandin/ServiceDeviceState.h). The pairings
// that a device's connection adds to "PairedBluetoothDevices" are bounded with the service's own
// lists (servicestandin/StateListBound.h: 1,000 entries, the oldest unconnected going first).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Expected.h"
#include "platform/base/Value.h"

namespace zephlo::host {

inline constexpr const char* kStateCoreFoundationVersion = "CoreFoundationVersion";
inline constexpr const char* kStateIdiom = "Idiom";
inline constexpr const char* kStateInterfaceStyle = "InterfaceStyle";
inline constexpr const char* kStateLanguage = "Language";
inline constexpr const char* kStateInstalledURLSchemes = "InstalledURLSchemes";
inline constexpr const char* kStatePairedBluetoothDevices = "PairedBluetoothDevices";

// Overrides given on the command line: they hold for that one command and are never written to
// the state file (`device set` and `device reset` change it).
struct DeviceOverrides {
  std::optional<double> platformVersion;
  std::optional<std::string> style;  // light | dark
  std::optional<std::string> idiom;  // phone | pad
  std::optional<std::string> language;
};

std::filesystem::path deviceStatePath(const std::filesystem::path& root);

// Every key at its default: what a fresh root's device is, and what `device reset` writes.
platform::Dictionary deviceStateDefaults();

// The state with every key at its default where the file lacks it.
platform::Dictionary loadDeviceState(const std::filesystem::path& root);
// The same, but a file that is there and could not be read (memory ran out, an I/O error) is a
// failure, not the defaults: a command does not run on a device it could not read.
platform::Expected<platform::Dictionary> readDeviceState(const std::filesystem::path& root);

// The state as one command sees it: `state` with the command line's overrides over it.
void applyOverrides(platform::Dictionary& state, const DeviceOverrides& overrides);
// Changes the state file as the preference files are changed: under its writers' lock, read
// afresh (the state as loadDeviceState gives it), edited by `change`, written back whole and
// atomically, temporaries of dead writers removed; returning false writes nothing. An Error, its
// reason the text to show, when nothing could be written (a file that can't be read is left as
// it was).
platform::Expected<void> updateDeviceState(
    const std::filesystem::path& root, const std::function<bool(platform::Dictionary&)>& change);

// Checks a value for a key of the state (type and range); an error text when it can't be used.
std::optional<std::string> validateDeviceValue(const std::string& key,
                                               const platform::Value& value);

// Sets the platform up as the state says.
void applyDeviceState(const platform::Dictionary& state);

}  // namespace zephlo::host
