// The stand-in service's decisions (not a deliverable). See ServiceDecisions.h and
// docs/SERVICE-STANDIN.md, whose table this file follows line by line.
#include "servicestandin/ServiceDecisions.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/Hex.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/SignalNames.h"
#include "servicestandin/Overloaded.h"
#include "servicestandin/StateListBound.h"

namespace zephlo::servicestandin {
namespace {

using platform::Dictionary;
using platform::Value;

constexpr double kSwipeDownPlatformVersion = 1443.0;
constexpr const char* kWifiSettingsURL = "prefs:root=WIFI";

// The domain as the service reads it: every key at the key table's default where the file has
// none, or holds a value that cannot stand for the key's type.
class Settings {
 public:
  explicit Settings(const Dictionary& domain) : domain_(domain) {}

  bool flag(const PreferenceKey& key) const {
    const Value* v = platform::find(domain_, key.name);
    if (v) {
      if (auto b = v->isNumber() || v->isString() ? v->boolValue() : std::nullopt) return *b;
    }
    return key.defaultNumber != 0;
  }
  bool opensZephlo() const {
    const Value* v = platform::find(domain_, keys::bannerAction.name);
    auto n = v ? v->doubleValue() : std::nullopt;
    return n ? *n == 1 : keys::bannerAction.defaultNumber == 1;
  }
  double scrollSize() const {
    const Value* v = platform::find(domain_, keys::scrollSize.name);
    auto n = v ? v->doubleValue() : std::nullopt;
    if (!n || !std::isfinite(*n)) return keys::scrollSize.defaultNumber;
    return std::clamp(*n, 100.0, 600.0);
  }
  int keysSet() const {
    int n = 0;
    for (const auto& key : kPreferenceKeys) n += platform::find(domain_, key.name) ? 1 : 0;
    return n;
  }

 private:
  const Dictionary& domain_;
};

std::size_t textBytes(const std::string& t) { return t.size(); }
std::size_t networkBytes(const Network& n) {
  return n.name.size() + n.security.size() + n.mac.size();
}

bool listHas(const Dictionary& domain, std::string_view prefix, int count, std::string_view name) {
  if (name.empty()) return false;
  for (int i = 1; i <= count; ++i) {
    const Value* v = platform::find(domain, std::string(prefix) + std::to_string(i));
    if (v && v->isString() && v->asString() == name) return true;
  }
  return false;
}

// One event's work: the settings, the trust list, the state as it changes, the actions so far.
class Step {
 public:
  Step(const Dictionary& domain, const Dictionary& trustList, const DeviceSnapshot& device,
       std::string_view now)
      : domain_(domain), settings_(domain), trustList_(trustList), now_(now) {
    out_.device = device;
  }

  Decision take() { return std::move(out_); }

  void operator()(const event::Join& e) {
    auto& d = state();
    d.wifiOn = true;
    d.joined = e.network;
    auto same = [&](const Network& n) { return n.name == e.network.name; };
    if (auto it = std::find_if(d.networksInRange.begin(), d.networksInRange.end(), same);
        it != d.networksInRange.end()) {
      *it = e.network;
    } else {
      d.networksInRange.push_back(e.network);
      dropOldestOverBound(d.networksInRange, networkBytes);
    }
    if (std::find(d.knownNetworks.begin(), d.knownNetworks.end(), e.network.name) ==
        d.knownNetworks.end()) {
      d.knownNetworks.push_back(e.network.name);
      dropOldestOverBound(d.knownNetworks, textBytes);
    }
    if (!enabled()) return;
    if (applyLists()) return;
    const std::string& name = e.network.name;
    if (!white(name) || settings_.flag(keys::notifyWhite)) {
      connectedBanner(name);
    } else {
      note("no banner: " + name + " is whitelisted and \"Notify by whitelist\" is off");
    }
    log("joined " + name);
    applyCellular();
  }

  void operator()(const event::Leave&) {
    auto& d = state();
    const std::optional<Network> left = d.joined;
    d.joined.reset();
    if (!enabled()) return;
    if (!left) {
      note("not connected to Wi-Fi: nothing to leave");
      return;
    }
    if (!settings_.flag(keys::useNoWifi)) {
      note("no banner without a Wi-Fi connection: \"Works without WiFi connect\" is off");
    } else if (white(left->name) && !settings_.flag(keys::notifyWhite)) {
      note("no banner: " + left->name + " is whitelisted and \"Notify by whitelist\" is off");
    } else {
      act(banner("Disconnected from " + left->name));
    }
    log("left " + left->name);
    applyCellular();
  }

  void operator()(const event::WifiListShown&) {
    const auto& d = state();
    action::WifiList list;
    list.applied = settings_.flag(keys::enabled);
    const bool on = list.applied;
    list.pullToRefresh = on && settings_.flag(keys::reflesh);
    for (const auto& n : d.networksInRange) {
      const bool joined = d.joined && d.joined->name == n.name;
      // The platform's own limit hides weak networks; the joined one is always listed.
      if (!joined && n.rssi < kWeakRssi && !(on && settings_.flag(keys::rssiLimit))) {
        ++list.weakHidden;
        continue;
      }
      action::WifiListRow row{n.name, joined, std::nullopt, std::nullopt, std::nullopt, ""};
      if (on && settings_.flag(keys::showRSSI)) row.rssi = n.rssi;
      if (on && settings_.flag(keys::security)) row.security = n.security;
      if (on && settings_.flag(keys::macAddress)) row.mac = n.mac;
      if (on && settings_.flag(keys::showNotify)) {
        row.mark = white(n.name) ? "whitelist" : black(n.name) ? "blacklist" : "";
      }
      list.networks.push_back(std::move(row));
    }
    if (on && settings_.flag(keys::knowNetworks)) list.knownNetworks = d.knownNetworks;
    act(std::move(list));
  }

  void operator()(const event::Lock&) { act(passcode()); }

  void operator()(const event::BluetoothConnect& e) {
    auto& c = state().connectedBluetooth;
    if (std::find(c.begin(), c.end(), e.name) == c.end()) {
      c.push_back(e.name);
      dropOldestOverBound(c, textBytes);
    }
    if (!enabled()) return;
    act(action::Bluetooth{e.name, true, trusted(e.name)});
  }

  void operator()(const event::BluetoothDisconnect& e) {
    auto& c = state().connectedBluetooth;
    const auto it = std::find(c.begin(), c.end(), e.name);
    const bool was = it != c.end();
    if (was) c.erase(it);
    if (!enabled()) return;
    if (!was) {
      note(e.name + " is not connected");
      return;
    }
    act(action::Bluetooth{e.name, false, trusted(e.name)});
  }

  void operator()(const event::Signal& e) {
    if (e.name == kChangeSignal) {
      const int set = settings_.keysSet();
      act(action::Reread{"preference domain", std::to_string(set) + " of " +
                                                  std::to_string(kPreferenceKeys.size()) +
                                                  " keys set, the others at their defaults"});
      if (!enabled()) return;
      if (state().joined && applyLists()) return;
      applyCellular();
    } else if (e.name == kBluetoothSignal) {
      int trustedCount = 0;
      for (const auto& [k, v] : trustList_) trustedCount += v.boolValue().value_or(false) ? 1 : 0;
      act(action::Reread{"Bluetooth trust list", std::to_string(trustedCount) + " trusted device" +
                                                     (trustedCount == 1 ? "" : "s")});
    } else if (e.name == kWifiRequest) {
      // An explicit request: it acts while the add-on is off too.
      act(action::OpenWifi{kWifiSettingsURL});
    } else if (e.name == kBannerRequest) {
      const auto& d = state();
      if (d.joined) {
        connectedBanner(d.joined->name);
      } else if (!settings_.flag(keys::useNoWifi)) {
        note("no banner without a Wi-Fi connection: \"Works without WiFi connect\" is off");
      } else {
        act(banner(d.wifiOn ? "Not connected to Wi-Fi" : "Wi-Fi is off"));
      }
    }
  }

 private:
  DeviceSnapshot& state() { return out_.device; }
  void act(Action a) { out_.actions.push_back(std::move(a)); }
  void note(std::string text) { act(action::Note{std::move(text)}); }

  // Off, the service acts no more, and gives back what it took: cellular data it turned off.
  bool enabled() {
    if (settings_.flag(keys::enabled)) return true;
    auto& d = state();
    if (d.cellularOffByService) {
      d.cellularData = true;
      d.cellularOffByService = false;
      act(action::Cellular{true, "\"Enabled\" is off"});
      note("\"Enabled\" is off: the service takes no further action");
    } else {
      note("\"Enabled\" is off: the service takes no action");
    }
    return false;
  }
  bool white(std::string_view name) const { return onWhitelist(domain_, name); }
  bool black(std::string_view name) const { return onBlacklist(domain_, name); }
  bool trusted(std::string_view name) const {
    const std::string key = trustKey(name);
    const Value* v = key.empty() ? nullptr : platform::find(trustList_, key);
    return v && v->boolValue().value_or(false);
  }

  action::Banner banner(std::string message) const {
    action::Banner b{"Wi-Fi",
                     std::move(message),
                     settings_.flag(keys::sound),
                     settings_.opensZephlo() ? "Open Zephlo" : "Open WiFi",
                     "",
                     std::nullopt};
    if (settings_.flag(keys::oneTapNC)) {
      if (out_.device.platformVersion >= kSwipeDownPlatformVersion) {
        b.clearGesture = "swipe down";
        b.scrollSize = settings_.scrollSize();
      } else {
        b.clearGesture = "one tap";
      }
    }
    return b;
  }
  // The banner about the joined network, and the copy of its name that comes with it.
  void connectedBanner(const std::string& name) {
    act(banner("Connected to " + name));
    if (settings_.flag(keys::ssidCopy)) act(action::CopyName{name});
  }

  void log(const std::string& what) {
    if (settings_.flag(keys::wifiLog)) act(action::HistoryLine{std::string(now_) + " " + what});
  }

  // The blacklist and "Connect only White List" on the joined network: true when Wi-Fi was
  // turned off.
  bool applyLists() {
    const std::string name = state().joined->name;
    std::string reason;
    if (black(name)) {
      reason = "blacklisted";
    } else if (settings_.flag(keys::onlyWhiteList) && !white(name)) {
      reason = "not whitelisted (\"Connect only White List\")";
    } else {
      return false;
    }
    auto& d = state();
    d.wifiOn = false;
    d.joined.reset();
    act(action::WifiOff{name, reason});
    if (settings_.flag(keys::alert)) {
      act(action::Alert{"Wi-Fi turned off", black(name) ? name + " is on the blacklist."
                                                        : name + " is not on the whitelist."});
    }
    log("turned Wi-Fi off at " + name + " (" + (black(name) ? "blacklisted" : "not whitelisted") +
        ")");
    applyCellular();
    return true;
  }

  // "Disable Cellular Data": off on a whitelisted network, back on once that no longer holds
  // (only where the service itself turned it off).
  void applyCellular() {
    auto& d = state();
    const bool wanted = d.joined && white(d.joined->name) && settings_.flag(keys::disableCell);
    if (wanted && d.cellularData) {
      d.cellularData = false;
      d.cellularOffByService = true;
      act(action::Cellular{
          false, "on whitelisted network " + d.joined->name + " (\"Disable Cellular Data\")"});
    } else if (!wanted && d.cellularOffByService) {
      d.cellularData = true;
      d.cellularOffByService = false;
      const char* why = !d.joined                ? "no longer on a whitelisted network"
                        : !white(d.joined->name) ? "not on a whitelisted network"
                                                 : "\"Disable Cellular Data\" is off";
      act(action::Cellular{true, why});
    }
  }

  action::Passcode passcode() const {
    if (!settings_.flag(keys::enabled)) return {false, "\"Enabled\" is off"};
    const auto& d = out_.device;
    std::string why = "no whitelisted network and no trusted Bluetooth device";
    if (d.joined) {
      const std::string& name = d.joined->name;
      if (white(name)) {
        if (settings_.flag(keys::useNoPass)) {
          return {true, "whitelisted network " + name + " (\"Skip Passcode\")"};
        }
        why = name + " is whitelisted but \"Skip Passcode\" is off";
      }
      if (settings_.flag(keys::noBlacklist) && !black(name)) {
        return {true, name + " is not blacklisted (\"Other than Blacklist\")"};
      }
    }
    for (const auto& device : d.connectedBluetooth) {
      if (trusted(device)) return {true, "trusted Bluetooth device " + device + " is connected"};
    }
    return {false, why};
  }

  const Dictionary& domain_;
  Settings settings_;
  const Dictionary& trustList_;
  std::string_view now_;
  Decision out_;
};

}  // namespace

bool onWhitelist(const Dictionary& domain, std::string_view name) {
  return listHas(domain, "whiteList", 5, name);
}
bool onBlacklist(const Dictionary& domain, std::string_view name) {
  return listHas(domain, "blackList", 10, name);
}

Decision decide(const Dictionary& domain, const Dictionary& trustList, const DeviceSnapshot& device,
                const Event& event, std::string_view now) {
  Step step(domain, trustList, device, now);
  std::visit(step, event);
  return step.take();
}

// libcrypto is loaded the first time a name is hashed: only a connected Bluetooth device needs
// it, and most commands never hash one.
std::string trustKey(std::string_view name) {
  using Digest = int (*)(const void*, size_t, unsigned char*, unsigned int*, const void*, void*);
  using Sha1 = const void* (*)();
  static void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  static auto digestOf = crypto ? reinterpret_cast<Digest>(::dlsym(crypto, "EVP_Digest")) : nullptr;
  static auto sha1Md = crypto ? reinterpret_cast<Sha1>(::dlsym(crypto, "EVP_sha1")) : nullptr;
  if (!digestOf || !sha1Md) return {};
  unsigned char md[20];
  unsigned int size = 0;
  if (digestOf(name.data(), name.size(), md, &size, sha1Md(), nullptr) != 1 || size != 20) {
    return {};
  }
  return platform::lowerHex(std::string_view(reinterpret_cast<const char*>(md), sizeof md));
}

}  // namespace zephlo::servicestandin
