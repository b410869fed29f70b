// The rows of the whitelist, blacklist and Wi-Fi display panes.
#include "preferences/PreferenceKeys.h"
#include "settings/Rows.h"
#include "settings/ZPBlackController.h"
#include "settings/ZPWhiteController.h"
#include "settings/ZPWifiController.h"

using namespace zephlo;
using namespace zephlo::settings;

namespace {
// The one registration function for the three classes below. The "Wi-Fi" button sends `openWifi`
// to the pane by name, so each class needs the selector in its own runtime entry.
void registerPaneMethods(platform::ObjCClass& c) {
  c.addMethod("openWifi", platform::methodOf(&StoredListPane::openWifi), "v@:");
}
}  // namespace

// The superclass named to the runtime is PSListController, so a method written in a C++ class
// between the two, such as `StoredListPane::openWifi`, gets its selector only through the
// registration function.
PLATFORM_OBJC_IMPLEMENT(ZPWhiteController, PSListController, registerPaneMethods)
PLATFORM_OBJC_IMPLEMENT(ZPBlackController, PSListController, registerPaneMethods)
PLATFORM_OBJC_IMPLEMENT(ZPWifiController, PSListController, registerPaneMethods)

PSSpecifierList ZPWhiteController::buildRows() {
  // Texts are looked up while the rows are built and stored in them, so they stay as they are
  // until the rows are built again.
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  auto group = groupRow(L("White List"));
  // "NOPASSCODE" is a lookup key, not a readable sentence: the bundle's strings must translate it,
  // or the footer shows the key itself.
  group->setProperty(platform::Value(L("NOPASSCODE")), "footerText");
  rows.push_back(group);
  rows.push_back(subtitleSwitchRow(*this, keys::useNoPass));
  rows.push_back(subtitleSwitchRow(*this, keys::noBlacklist));
  // The same make-up as `subtitleLinkRow`: a link whose cell class is swapped for one that draws
  // "cellSubtitleText" as a second line.
  auto bluetooth = linkRow(*this, L("Passcode skip by Bluetooth"), "ZPBTListController");
  setCellClass(*bluetooth, "PSSubtitleDisclosureTableCell");
  bluetooth->setProperty(platform::Value(L("Turn on connect Bluetooth to skip passcode.")),
                         "cellSubtitleText");
  rows.push_back(bluetooth);
  rows.push_back(subtitleSwitchRow(*this, keys::disableCell));
  rows.push_back(subtitleSwitchRow(*this, keys::notifyWhite));
  // A group row starts a new section that takes in the rows after it, so this footer stands
  // beneath the text fields and not beneath the switches above.
  rows.push_back(footerGroupRow(L("Exclude notification.")));
  // Each field stores under its own key, so the list has five fixed slots. A further slot needs a
  // declared key as well as an entry here.
  for (const auto& key :
       {keys::whiteList1, keys::whiteList2, keys::whiteList3, keys::whiteList4, keys::whiteList5}) {
    rows.push_back(textFieldRow(*this, key));
  }
  return rows;
}

PSSpecifierList ZPBlackController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Black List")));
  rows.push_back(subtitleSwitchRow(*this, keys::onlyWhiteList));
  rows.push_back(subtitleSwitchRow(*this, keys::alert));
  // This group holds the ten text fields that follow, and its footer is shown after the last of
  // them.
  rows.push_back(footerGroupRow(L("Wi-Fi is turned off automatically.")));
  for (const auto& key : {keys::blackList1, keys::blackList2, keys::blackList3, keys::blackList4,
                          keys::blackList5, keys::blackList6, keys::blackList7, keys::blackList8,
                          keys::blackList9, keys::blackList10}) {
    rows.push_back(textFieldRow(*this, key));
  }
  return rows;
}

PSSpecifierList ZPWifiController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Wi-Fi Settings")));
  rows.push_back(subtitleSwitchRow(*this, keys::showNotify));
  // Splits the notification switch from the six detail switches below, which share this footer.
  rows.push_back(footerGroupRow(L("Set Wi-Fi settings details.")));
  rows.push_back(subtitleSwitchRow(*this, keys::reflesh));
  rows.push_back(subtitleSwitchRow(*this, keys::knowNetworks));
  rows.push_back(subtitleSwitchRow(*this, keys::rssiLimit));
  rows.push_back(subtitleSwitchRow(*this, keys::macAddress));
  rows.push_back(subtitleSwitchRow(*this, keys::security));
  rows.push_back(subtitleSwitchRow(*this, keys::showRSSI));
  return rows;
}
