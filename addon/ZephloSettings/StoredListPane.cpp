#include "ZephloSettings/StoredListPane.h"

#include "ZephloSettings/PaneChrome.h"
#include "prefrules/PaneRules.h"

namespace zephlo::settings {

std::shared_ptr<const PSSpecifierList> StoredListPane::specifiers() {
  if (!specifiersSlot) specifiersSlot = std::make_shared<const PSSpecifierList>(buildRows());
  return specifiersSlot;
}

platform::Value StoredListPane::readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) {
  return paneRead(s->textProperty("key"), s->valueForProperty("default"));
}

void StoredListPane::setPreferenceValue(const platform::Value& value,
                                        const std::shared_ptr<PSSpecifier>& s) {
  paneWrite(s->textProperty("key"), value);
}

void StoredListPane::loadView() {
  PSListController::loadView();
  setLogoTitle(*this);
  addWifiButton(*this);
  tintSwitches(*this);
}

void StoredListPane::viewWillAppear(bool animated) {
  PSListController::viewWillAppear(animated);
  tintWindow(*this);
}

void StoredListPane::viewDidDisappear(bool animated) {
  PSListController::viewDidDisappear(animated);
  applyDisappearRule(*this);
}

void StoredListPane::openWifi() { postWifiRequest(); }

void StoredListPane::registerMethods(platform::ObjCClass& cls) {
  cls.addMethod("openWifi", platform::methodOf(&StoredListPane::openWifi), "v@:");
}

}  // namespace zephlo::settings
