#include "servicestandin/ServiceDeviceState.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "platform/foundation/CoreFoundationVersion.h"
#include "servicestandin/StateListBound.h"

namespace zephlo::servicestandin {

using platform::Array;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr const char* kPairedDevices = "PairedBluetoothDevices";   // the host's key
constexpr const char* kPlatformVersion = "CoreFoundationVersion";  // the host's key

const Value* field(const Dictionary& d, const char* key) { return platform::find(d, key); }

bool isTextArray(const Value& v) {
  if (!v.isArray()) return false;
  for (const auto& e : v.asArray()) {
    if (!e.isString()) return false;
  }
  return true;
}

// A paired device's name, when it has one.
const std::string* pairedName(const Value& d) {
  const Value* n = d.isDictionary() ? field(d.asDictionary(), "name") : nullptr;
  return n && n->isString() ? &n->asString() : nullptr;
}

std::vector<std::string> texts(const Value* v) {
  std::vector<std::string> out;
  if (v && isTextArray(*v)) {
    for (const auto& e : v->asArray()) out.push_back(e.asString());
  }
  return out;
}

}  // namespace

Dictionary serviceStateDefaults() {
  return {{kStateWifiOn, Value(true)},
          {kStateCellularData, Value(true)},
          {kStateCellularOffByService, Value(false)},
          {kStateNetworksInRange, Value(Array{})},
          {kStateKnownNetworks, Value(Array{})},
          {kStateConnectedBluetooth, Value(Array{})}};
}

bool isServiceStateKey(std::string_view key) {
  for (const char* k :
       {kStateWifiOn, kStateCellularData, kStateCellularOffByService, kStateJoinedNetwork,
        kStateNetworksInRange, kStateKnownNetworks, kStateConnectedBluetooth}) {
    if (key == k) return true;
  }
  return false;
}

Value networkValue(const Network& n) {
  return Value(Dictionary{{"name", Value(n.name)},
                          {"rssi", Value(static_cast<std::int64_t>(n.rssi))},
                          {"security", Value(n.security)},
                          {"mac", Value(n.mac)}});
}

std::optional<Network> networkOf(const Value& value) {
  if (!value.isDictionary()) return std::nullopt;
  const Dictionary& d = value.asDictionary();
  const Value* name = field(d, "name");
  if (!name || !name->isString() || name->asString().empty()) return std::nullopt;
  Network n;
  n.name = name->asString();
  if (const Value* r = field(d, "rssi")) {
    if (!r->isInteger() || r->isUnsignedInteger() || r->asInteger() < -127 || r->asInteger() > 0)
      return std::nullopt;
    n.rssi = static_cast<int>(r->asInteger());
  }
  if (const Value* s = field(d, "security")) {
    if (!s->isString()) return std::nullopt;
    n.security = s->asString();
  }
  if (const Value* m = field(d, "mac")) {
    if (!m->isString()) return std::nullopt;
    n.mac = m->asString();
  } else {
    n.mac = defaultMac(n.name);
  }
  return n;
}

std::optional<std::string> validateServiceStateValue(std::string_view key, const Value& value) {
  const std::string k(key);
  if (key == kStateWifiOn || key == kStateCellularData || key == kStateCellularOffByService) {
    if (!value.isBoolean()) return k + " must be true or false";
    return std::nullopt;
  }
  const char* network =
      "a network is a dictionary with a non-empty \"name\" and optional \"rssi\" (-127 to 0), "
      "\"security\" and \"mac\" texts";
  if (key == kStateJoinedNetwork) {
    if (!networkOf(value)) return k + ": " + network;
    return std::nullopt;
  }
  if (key == kStateNetworksInRange) {
    if (!value.isArray()) return k + " must be an array of networks";
    for (const auto& e : value.asArray()) {
      if (!networkOf(e)) return k + ": " + network;
    }
    return std::nullopt;
  }
  if (key == kStateKnownNetworks || key == kStateConnectedBluetooth) {
    if (!isTextArray(value)) return k + " must be an array of texts";
    return std::nullopt;
  }
  return "unknown key " + k;
}

DeviceSnapshot snapshotOf(const Dictionary& state) {
  auto flag = [&](const char* key, bool fallback) {
    const Value* v = field(state, key);
    return v && v->isBoolean() ? v->asBoolean() : fallback;
  };
  DeviceSnapshot s;
  const Value* version = field(state, kPlatformVersion);
  s.platformVersion = version && version->doubleValue() ? *version->doubleValue()
                                                        : platform::kDefaultCoreFoundationVersion;
  s.wifiOn = flag(kStateWifiOn, true);
  s.cellularData = flag(kStateCellularData, true);
  s.cellularOffByService = flag(kStateCellularOffByService, false);
  if (const Value* j = field(state, kStateJoinedNetwork)) s.joined = networkOf(*j);
  if (const Value* r = field(state, kStateNetworksInRange); r && r->isArray()) {
    for (const auto& e : r->asArray()) {
      if (auto n = networkOf(e)) s.networksInRange.push_back(*n);
    }
  }
  s.knownNetworks = texts(field(state, kStateKnownNetworks));
  s.connectedBluetooth = texts(field(state, kStateConnectedBluetooth));
  return s;
}

bool storeSnapshot(const DeviceSnapshot& s, Dictionary& state) {
  // Each key compared as it is stored, so that telling whether anything changed needs no copy
  // of the whole state.
  bool changed = false;
  auto put = [&](const char* key, Value value) {
    auto it = state.find(key);
    if (it != state.end() && it->second == value) return;
    state.insert_or_assign(key, std::move(value));
    changed = true;
  };
  auto textArray = [](const std::vector<std::string>& v) {
    Array a;
    a.reserve(v.size());
    for (const auto& t : v) a.push_back(Value(t));
    return Value(std::move(a));
  };
  put(kStateWifiOn, Value(s.wifiOn));
  put(kStateCellularData, Value(s.cellularData));
  put(kStateCellularOffByService, Value(s.cellularOffByService));
  if (s.joined) {
    put(kStateJoinedNetwork, networkValue(*s.joined));
  } else {
    changed = state.erase(kStateJoinedNetwork) != 0 || changed;
  }
  Array range;
  range.reserve(s.networksInRange.size());
  for (const auto& n : s.networksInRange) range.push_back(networkValue(n));
  put(kStateNetworksInRange, Value(std::move(range)));
  put(kStateKnownNetworks, textArray(s.knownNetworks));
  put(kStateConnectedBluetooth, textArray(s.connectedBluetooth));

  Value& pairedValue = state[kPairedDevices];
  if (!pairedValue.isArray()) {
    pairedValue = Value(Array{});
    changed = true;
  }
  Array& paired = pairedValue.asArray();
  // The names paired already, indexed once, so that each connected device is one lookup (the
  // room reserved first keeps the names the index points into where they are).
  paired.reserve(paired.size() + s.connectedBluetooth.size());
  std::unordered_set<std::string_view> pairedNames;
  pairedNames.reserve(paired.size() + s.connectedBluetooth.size());
  for (const auto& d : paired) {
    if (const std::string* n = pairedName(d)) pairedNames.insert(*n);
  }
  bool added = false;
  for (const auto& name : s.connectedBluetooth) {
    if (!pairedNames.insert(name).second) continue;
    paired.push_back(Value(Dictionary{{"name", Value(name)}}));
    added = true;
  }
  if (!added) return changed;
  // Pairings only grow here, so they are bounded as the service's own lists are; a connected
  // device keeps its pairing.
  const std::unordered_set<std::string_view> connected(s.connectedBluetooth.begin(),
                                                       s.connectedBluetooth.end());
  dropOldestOverBound(
      paired,
      [](const Value& d) {
        const std::string* n = pairedName(d);
        return n ? n->size() : 0;
      },
      [&](const Value& d) {
        const std::string* n = pairedName(d);
        return n && connected.count(*n) != 0;
      });
  return true;
}

std::string defaultMac(std::string_view name) {
  // FNV-1a over the name; the first byte marks the address as locally administered.
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  char buf[18];
  std::snprintf(buf, sizeof buf, "02:%02x:%02x:%02x:%02x:%02x", unsigned(h & 0xff),
                unsigned((h >> 8) & 0xff), unsigned((h >> 16) & 0xff), unsigned((h >> 24) & 0xff),
                unsigned((h >> 32) & 0xff));
  return buf;
}

}  // namespace zephlo::servicestandin
