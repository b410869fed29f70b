// A stand-in of the Zephlo service, not a deliverable: the SpringBoard side of the add-on runs on
// the phone and is not built here. The stand-in plays it on the simulated device so that a
// person trying the settings sees what each one does.
//
// This header holds its decisions as one pure function: from the preference domain, the
// Bluetooth trust list, the device's state and one event to the actions the service takes and
// the device's state after them. Nothing here reads a file, posts a signal or keeps a value
// between calls; ServiceStandIn.h does the reading and writing around it. Every choice that the
// settings' labels leave open is written down in docs/SERVICE-STANDIN.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/Value.h"

namespace zephlo::servicestandin {

// A Wi-Fi network as the phone sees it.
struct Network {
  std::string name;  // the SSID, exactly as broadcast
  int rssi = -50;    // signal strength, dBm
  std::string security = "WPA2";
  std::string mac;  // the access point's address, "02:1a:..."
  friend bool operator==(const Network&, const Network&) = default;
};

// Below this strength a network counts as weak: the Wi-Fi list hides it unless "Disable RSSI
// limit" is on.
inline constexpr int kWeakRssi = -80;

// The part of the simulated device that the service reads and changes.
struct DeviceSnapshot {
  double platformVersion = 1751.108;
  bool wifiOn = true;
  bool cellularData = true;
  // Whether cellular data is off because the service turned it off ("Disable Cellular Data"), so
  // that the service turns it back on when that no longer holds, and only then.
  bool cellularOffByService = false;
  std::optional<Network> joined;
  // The three lists, each in the order its entries came, are bounded when an event adds to them:
  // the oldest go first past 1,000 entries or 1 MiB of text (StateListBound.h).
  std::vector<Network> networksInRange;    // what the Settings app's Wi-Fi list offers
  std::vector<std::string> knownNetworks;  // every network joined before, first join first
  std::vector<std::string> connectedBluetooth;
  friend bool operator==(const DeviceSnapshot&, const DeviceSnapshot&) = default;
};

// The events the service sees.
namespace event {
struct Join {
  Network network;
};
struct Leave {};
struct WifiListShown {};  // the Settings app shows its Wi-Fi list
struct Lock {};           // the lock screen asks for the passcode
struct BluetoothConnect {
  std::string name;
};
struct BluetoothDisconnect {
  std::string name;
};
struct Signal {  // one of the four signal names (SignalNames.h); another name does nothing
  std::string name;
};
}  // namespace event
using Event = std::variant<event::Join, event::Leave, event::WifiListShown, event::Lock,
                           event::BluetoothConnect, event::BluetoothDisconnect, event::Signal>;

// The actions it takes.
namespace action {
struct Banner {
  std::string title;
  std::string message;
  bool sound = true;  // "Banner Sound & Vibrate"
  std::string tap;    // "Open WiFi" or "Open Zephlo" ("Banner Action")
  // How the notifications are cleared from the banner: "swipe down" (platform version 1443.0
  // on), "one tap" (before), or empty while "Swipe Down Clear NC" is off.
  std::string clearGesture;
  // "Scroll Size": how far the swipe down travels, only where the swipe down applies.
  std::optional<double> scrollSize;
};
struct OpenWifi {
  std::string url;  // the Settings app's Wi-Fi page
};
struct CopyName {  // "SSID Copy": the name to the general pasteboard
  std::string name;
};
struct HistoryLine {  // a line added to the history log
  std::string line;
};
struct Passcode {
  bool skipped = false;
  std::string reason;
};
struct Cellular {
  bool on = true;
  std::string reason;
};
struct WifiOff {
  std::string network;
  std::string reason;
};
struct Alert {
  std::string title;
  std::string message;
};
// One network of the Wi-Fi list, with only the details its options show.
struct WifiListRow {
  std::string name;
  bool joined = false;
  std::optional<int> rssi;
  std::optional<std::string> security;
  std::optional<std::string> mac;
  std::string mark;  // "whitelist", "blacklist" or empty ("Display Notify")
};
struct WifiList {
  bool applied = true;  // false: the add-on is off, the Settings app shows its plain list
  bool pullToRefresh = false;
  std::vector<WifiListRow> networks;
  std::optional<std::vector<std::string>> knownNetworks;  // the "Known Networks" section
  int weakHidden = 0;  // networks left out as weaker than kWeakRssi
};
struct Reread {  // a file read afresh on its signal
  std::string file;
  std::string summary;
};
struct Bluetooth {
  std::string name;
  bool connected = false;
  bool trusted = false;
};
struct Note {  // what the service did not do, and why
  std::string text;
};
}  // namespace action
using Action = std::variant<action::Banner, action::OpenWifi, action::CopyName, action::HistoryLine,
                            action::Passcode, action::Cellular, action::WifiOff, action::Alert,
                            action::WifiList, action::Reread, action::Bluetooth, action::Note>;

// The trust-list key of a device name: SHA-1 of its UTF-8 bytes in 40 lower-case hexadecimal
// digits. Empty when libcrypto cannot be loaded (the stand-in then trusts no device).
std::string trustKey(std::string_view name);

struct Decision {
  std::vector<Action> actions;
  DeviceSnapshot device;  // the state after the event and the actions
};

// The service's answer to one event. `domain` and `trustList` are the files' dictionaries as
// read (empty when missing); a key that is missing or holds a value of no use takes the key
// table's default. `now` stamps history lines.
Decision decide(const platform::Dictionary& domain, const platform::Dictionary& trustList,
                const DeviceSnapshot& device, const Event& event, std::string_view now);

// Whether a name is on the whitelist or the blacklist: equal, byte for byte, to one of the
// list's fields as typed (case and blanks count); an empty field matches nothing.
bool onWhitelist(const platform::Dictionary& domain, std::string_view name);
bool onBlacklist(const platform::Dictionary& domain, std::string_view name);

}  // namespace zephlo::servicestandin
