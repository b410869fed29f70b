#include "ZephloSettings/ZPBTListController.h"

#include "ZephloSettings/PaneChrome.h"
#include "platform/bluetooth/BluetoothManager.h"
#include "prefrules/SHA1.h"
#include "prefrules/TrustList.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZPBTListController, PSListController, [](platform::ObjCClass&) {})

std::shared_ptr<const PSSpecifierList> ZPBTListController::specifiers() {
  if (specifiersSlot) return specifiersSlot;
  const auto trusted = trustListEntries();  // once for the list
  PSSpecifierList rows;
  for (const auto& device : BluetoothManager::sharedInstance().pairedDevices()) {
    if (!device || !device->name()) continue;
    const std::string& name = *device->name();
    auto row = PSSpecifier::preferenceSpecifierNamed(
        name, self(), "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr,
        PSSwitchCell, nullptr);
    row->setProperty(platform::Value(name), "key");
    row->setProperty(platform::Value(true), "enabled");
    // Without its key the row shows the default; its read (trustListRead) reports why.
    const auto key = SHA1(name);
    const platform::Value* stored = key ? platform::find(trusted, *key) : nullptr;
    row->setProperty(stored ? *stored : platform::Value(false), "default");
    rows.push_back(row);
  }
  specifiersSlot = std::make_shared<const PSSpecifierList>(std::move(rows));
  return specifiersSlot;
}

platform::Value ZPBTListController::readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) {
  return trustListRead(s->textProperty("key"), s->valueForProperty("default"));
}

void ZPBTListController::setPreferenceValue(const platform::Value& value,
                                            const std::shared_ptr<PSSpecifier>& s) {
  trustListWrite(s->textProperty("key"), value);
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
