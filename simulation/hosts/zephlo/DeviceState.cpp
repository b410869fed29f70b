/*
 * Turns device.plist into a complete dictionary of usable settings and sets the platform up from
 * one. Reading and updating both go through stateOf, which lays the stored values that pass
 * validateDeviceValue over the defaults, so the later steps find every key present with the right
 * type. A command's overrides are laid over that dictionary in memory, after the read and before
 * applyDeviceState. applyDeviceState relies on this: it looks keys up and converts their values
 * without checking them again.
 */
#include "hosts/zephlo/DeviceState.h"

#include <cmath>
#include <set>

#include "platform/bluetooth/BluetoothManager.h"
#include "platform/foundation/CoreFoundationVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UITraitCollection.h"
#include "servicestandin/ServiceDeviceState.h"

namespace zephlo::host {

using platform::Dictionary;
using platform::Value;

std::filesystem::path deviceStatePath(const std::filesystem::path& root) {
  return root / "device.plist";
}

Dictionary deviceStateDefaults() {
  // The service stand-in's keys too (Wi-Fi, cellular data, the joined network, ...): a file
  // written before them reads with their defaults.
  Dictionary d = servicestandin::serviceStateDefaults();
  d.insert({{kStateCoreFoundationVersion, Value(platform::kDefaultCoreFoundationVersion)},
            {kStateIdiom, Value("phone")},
            {kStateInterfaceStyle, Value("light")},
            {kStateLanguage, Value("en")},
            {kStateInstalledURLSchemes, Value(platform::Array{})},
            {kStatePairedBluetoothDevices, Value(platform::Array{})}});
  return d;
}

namespace {

// The stored values that can be used, over the defaults.
Dictionary stateOf(const Dictionary& stored) {
  // Starting from the defaults and adding only what validates repairs a damaged file one key at a
  // time. A stored Idiom of "watch" with a Language of "de" gives Idiom "phone" and Language "de".
  // Keys that validateDeviceValue does not know are dropped here as well.
  Dictionary state = deviceStateDefaults();
  for (const auto& [k, v] : stored) {
    if (!validateDeviceValue(k, v)) state.insert_or_assign(k, v);
  }
  return state;
}

}  // namespace

// A file that is missing, unreadable or not a dictionary gives the plain defaults, with no word of
// which it was. Where that difference matters, readDeviceState reports the failed read.
Dictionary loadDeviceState(const std::filesystem::path& root) {
  auto stored = platform::readPropertyListFile(deviceStatePath(root));
  return stateOf(stored && stored->isDictionary() ? stored->asDictionary() : Dictionary{});
}

platform::Expected<platform::Dictionary> readDeviceState(const std::filesystem::path& root) {
  const std::filesystem::path path = deviceStatePath(root);
  auto read = platform::loadPropertyListFile(path);
  // Failed alone is an error. Any other status without a dictionary, as when there is no file yet,
  // falls through to the defaults.
  if (read.status == platform::ReadStatus::Failed) {
    return platform::Error{path.string(),
                           "cannot read " + path.string() + ": " + read.error.message()};
  }
  return stateOf(read.value && read.value->isDictionary() ? read.value->asDictionary()
                                                          : Dictionary{});
}

// An override that was not given leaves the stored value alone. The values are not validated here,
// so they must already meet the rules of validateDeviceValue.
void applyOverrides(Dictionary& state, const DeviceOverrides& o) {
  if (o.platformVersion)
    state.insert_or_assign(kStateCoreFoundationVersion, Value(*o.platformVersion));
  if (o.style) state.insert_or_assign(kStateInterfaceStyle, Value(*o.style));
  if (o.idiom) state.insert_or_assign(kStateIdiom, Value(*o.idiom));
  if (o.language) state.insert_or_assign(kStateLanguage, Value(*o.language));
}

platform::Expected<void> updateDeviceState(
    const std::filesystem::path& root, const std::function<bool(platform::Dictionary&)>& change) {
  const auto outcome = platform::updatePropertyListFile(deviceStatePath(root), [&](Dictionary& d) {
    // The change sees every key, defaults included, so it can edit a setting the file does not
    // hold yet.
    Dictionary state = stateOf(d);
    // The file's own dictionary is still untouched at this point, so declining the change leaves
    // no half-made edit behind.
    if (!change(state)) return false;
    // The full state replaces what was read: defaults the file lacked are now written out, and
    // values that stateOf dropped disappear from the file.
    d = std::move(state);
    return true;
  });
  // A change that declined to write is a success too; only a failed update is an error.
  if (outcome.result != platform::DictionaryUpdate::Result::Failed) return {};
  const std::string path = deviceStatePath(root).string();
  return platform::Error{path, "cannot write " + path + ": " + outcome.error.message()};
}

// Returns nullopt for a usable value, else the text to show. Both device set and stateOf rely on
// it, so a stricter rule here also turns values already stored in device.plist back into their
// defaults.
std::optional<std::string> validateDeviceValue(const std::string& key, const Value& value) {
  if (key == kStateCoreFoundationVersion) {
    if (!value.isReal() && !value.isInteger()) return "CoreFoundationVersion must be a number";
    // NaN compares false with every threshold, so it would pass for the newest platform.
    const double version = *value.doubleValue();
    if (!std::isfinite(version) || version <= 0) {
      return "CoreFoundationVersion must be a finite positive number";
    }
    return std::nullopt;
  }
  // The match is exact and case-sensitive: "Dark" is refused. A value that is not a string gets
  // the same text, for example "Idiom must be one of: phone, pad".
  auto oneOf = [&](std::initializer_list<const char*> allowed) -> std::optional<std::string> {
    if (value.isString()) {
      for (const char* a : allowed) {
        if (value.asString() == a) return std::nullopt;
      }
    }
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    return key + " must be one of: " + list;
  };
  if (key == kStateIdiom) return oneOf({"phone", "pad"});
  if (key == kStateInterfaceStyle) return oneOf({"light", "dark"});
  if (key == kStateLanguage) {
    // Any text that is not empty passes; it is not compared with a list of languages.
    if (!value.isString() || value.asString().empty()) return "Language must be a language code";
    return std::nullopt;
  }
  if (key == kStateInstalledURLSchemes) {
    if (!value.isArray()) return "InstalledURLSchemes must be an array of texts";
    for (const auto& e : value.asArray()) {
      if (!e.isString()) return "InstalledURLSchemes must be an array of texts";
    }
    return std::nullopt;
  }
  if (key == kStatePairedBluetoothDevices) {
    if (!value.isArray()) return "PairedBluetoothDevices must be an array of dictionaries";
    for (const auto& e : value.asArray()) {
      if (!e.isDictionary()) return "PairedBluetoothDevices must be an array of dictionaries";
      // A missing name is valid and means a device that reports none. Other keys of the entry are
      // not looked at.
      const Value* name = platform::find(e.asDictionary(), "name");
      if (name && !name->isString()) return "a paired device's \"name\" must be a text";
    }
    return std::nullopt;
  }
  if (servicestandin::isServiceStateKey(key)) {
    return servicestandin::validateServiceStateValue(key, value);
  }
  // The names in this text are written by hand, so a new key has to be added here as well as to
  // the checks above.
  return "unknown key " + key +
         " (known: CoreFoundationVersion, Idiom, InterfaceStyle, "
         "Language, InstalledURLSchemes, PairedBluetoothDevices, WiFiOn, CellularData, "
         "CellularOffByService, JoinedNetwork, NetworksInRange, KnownNetworks, "
         "ConnectedBluetoothDevices)";
}

void applyDeviceState(const Dictionary& state) {
  // Dereferences the lookup unchecked, so the state must hold every key used below, as one that
  // came from stateOf does.
  auto get = [&](const char* key) -> const Value& { return *platform::find(state, key); };
  kCFCoreFoundationVersionNumber = *get(kStateCoreFoundationVersion).doubleValue();
  UIDevice::currentDevice().setUserInterfaceIdiom(
      get(kStateIdiom).asString() == "pad" ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone);
  UITraitCollection::setCurrentUserInterfaceStyle(get(kStateInterfaceStyle).asString() == "dark"
                                                      ? UIUserInterfaceStyleDark
                                                      : UIUserInterfaceStyleLight);
  platform::setPreferredLanguages({get(kStateLanguage).asString()});
  std::set<std::string> schemes;
  for (const auto& s : get(kStateInstalledURLSchemes).asArray()) {
    std::string scheme = s.asString();
    if (auto colon = scheme.find(':'); colon != std::string::npos) scheme.resize(colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    schemes.insert(scheme);
  }
  UIApplication::sharedApplication().setInstalledURLSchemes(std::move(schemes));
  std::vector<std::shared_ptr<BluetoothDevice>> devices;
  for (const auto& d : get(kStatePairedBluetoothDevices).asArray()) {
    const Value* name = platform::find(d.asDictionary(), "name");
    devices.push_back(std::make_shared<BluetoothDevice>(
        name ? std::optional<std::string>(name->asString()) : std::nullopt));
  }
  BluetoothManager::sharedInstance().setPairedDevices(std::move(devices));
}

}  // namespace zephlo::host
