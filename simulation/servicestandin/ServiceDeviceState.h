// The device state that the stand-in of the Zephlo service changes (not a deliverable): Wi-Fi
// on or off, cellular data, the joined network, the networks in range, the known networks and
// the connected Bluetooth devices. They are keys of the simulated device's own state file,
// <root>/device.plist, beside the keys the host keeps there, so that separate commands and the
// page see one device. A file without them reads as a device with Wi-Fi and cellular data on,
// no network joined and no Bluetooth device connected.
#pragma once

#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "servicestandin/ServiceDecisions.h"
#include "servicestandin/StateListBound.h"

namespace zephlo::servicestandin {

inline constexpr const char* kStateWifiOn = "WiFiOn";
inline constexpr const char* kStateCellularData = "CellularData";
inline constexpr const char* kStateCellularOffByService = "CellularOffByService";
inline constexpr const char* kStateJoinedNetwork = "JoinedNetwork";  // absent: none joined
// The three lists below, and the pairings a connection adds to the host's
// "PairedBluetoothDevices", only grow by the service's events, so each is bounded: at most
// kMaxStateListEntries (1,000) entries holding kMaxStateListTextBytes (1 MiB) of text, the oldest
// going first when an event adds past it (StateListBound.h says why: generous for a phone, and
// far below what the state file's reader takes). A longer list in an older file is read as it is.
inline constexpr const char* kStateNetworksInRange = "NetworksInRange";
inline constexpr const char* kStateKnownNetworks = "KnownNetworks";
inline constexpr const char* kStateConnectedBluetooth = "ConnectedBluetoothDevices";

// The keys above with their defaults (JoinedNetwork has none: it is absent while no network is
// joined).
platform::Dictionary serviceStateDefaults();

// Whether `key` is one of the keys above.
bool isServiceStateKey(std::string_view key);

// Checks a value for one of the keys above; an error text when it can't be used.
std::optional<std::string> validateServiceStateValue(std::string_view key,
                                                     const platform::Value& value);

// The snapshot a state dictionary describes (checked values; `platformVersion` from the host's
// "CoreFoundationVersion").
DeviceSnapshot snapshotOf(const platform::Dictionary& state);

// Writes the snapshot's keys into the state; a connected Bluetooth device that is not among
// the host's "PairedBluetoothDevices" is added there, as connecting pairs it (those pairings are
// bounded as StateListBound.h says, a connected device's own kept). Returns whether the state
// changed.
bool storeSnapshot(const DeviceSnapshot& snapshot, platform::Dictionary& state);

// A network's dictionary in the state file, and back.
platform::Value networkValue(const Network& network);
std::optional<Network> networkOf(const platform::Value& value);

// A stable access-point address for a network given none: a locally administered address made
// from the name.
std::string defaultMac(std::string_view name);

}  // namespace zephlo::servicestandin
