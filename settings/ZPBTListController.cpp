#include "ZPBTListController.h"

#include "PaneChrome.h"
#include "PreferencePaths.h"
#include "SHA1.h"
#include "Signals.h"
#include "bluetooth/BluetoothManager.h"
#include "foundation/PropertyListFile.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZPBTListController, PSListController, [](platform::ObjCClass&) {})

std::shared_ptr<const PSSpecifierList> ZPBTListController::specifiers() {
  if (specifiersSlot) return specifiersSlot;
  const auto trusted = platform::readDictionary(kBluetoothTrustListPath);  // once for the list
  PSSpecifierList rows;
  for (const auto& device : BluetoothManager::sharedInstance().pairedDevices()) {
    if (!device || !device->name()) continue;
    const std::string& name = *device->name();
    auto row = PSSpecifier::preferenceSpecifierNamed(
        name, self(), "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr,
        PSSwitchCell, nullptr);
    row->setProperty(platform::Value(name), "key");
    row->setProperty(platform::Value(true), "enabled");
    const platform::Value* stored = platform::find(trusted, SHA1(name));
    row->setProperty(stored ? *stored : platform::Value(false), "default");
    rows.push_back(row);
  }
  specifiersSlot = std::make_shared<const PSSpecifierList>(std::move(rows));
  return specifiersSlot;
}

platform::Value ZPBTListController::readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) {
  const auto trusted = platform::readDictionary(kBluetoothTrustListPath);
  if (const platform::Value* v = platform::find(trusted, SHA1(s->textProperty("key")))) return *v;
  return s->valueForProperty("default");
}

void ZPBTListController::setPreferenceValue(const platform::Value& value,
                                            const std::shared_ptr<PSSpecifier>& s) {
  const std::string key = SHA1(s->textProperty("key"));
  platform::updateDictionary(kBluetoothTrustListPath, [&](platform::Dictionary& dict) {
    dict.insert_or_assign(key, value);
    return true;
  });
  postSignal(kBluetoothSignal);
}

void ZPBTListController::loadView() {
  PSListController::loadView();
  settings::setLogoTitle(*this);
  settings::tintSwitches(*this);
}

void ZPBTListController::viewWillAppear(bool animated) {
  PSListController::viewWillAppear(animated);
  settings::tintWindow(*this);
}

void ZPBTListController::viewDidDisappear(bool animated) {
  PSListController::viewDidDisappear(animated);
  settings::applyDisappearRule(*this);
}
