// The rows of the whitelist, blacklist and Wi-Fi display panes.
#include "PreferenceKeys.h"
#include "Rows.h"
#include "ZPBlackController.h"
#include "ZPWhiteController.h"
#include "ZPWifiController.h"

using namespace zephlo;
using namespace zephlo::settings;

namespace {
void registerPaneMethods(platform::ObjCClass& c) {
  c.addMethod("openWifi", platform::methodOf(&StoredListPane::openWifi), "v@:");
}
}  // namespace

PLATFORM_OBJC_IMPLEMENT(ZPWhiteController, PSListController, registerPaneMethods)
PLATFORM_OBJC_IMPLEMENT(ZPBlackController, PSListController, registerPaneMethods)
PLATFORM_OBJC_IMPLEMENT(ZPWifiController, PSListController, registerPaneMethods)

PSSpecifierList ZPWhiteController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  auto group = groupRow(L("White List"));
  group->setProperty(platform::Value(L("NOPASSCODE")), "footerText");
  rows.push_back(group);
  rows.push_back(subtitleSwitchRow(*this, L("Skip Passcode"), keys::useNoPass,
                                   L("Enter passcode automatically")));
  rows.push_back(subtitleSwitchRow(*this, L("Other than Blacklist"), keys::noBlacklist,
                                   L("Skip passcode when not Blacklist")));
  auto bluetooth = linkRow(*this, L("Passcode skip by Bluetooth"), "ZPBTListController");
  setCellClass(*bluetooth, "PSSubtitleDisclosureTableCell");
  bluetooth->setProperty(platform::Value(L("Turn on connect Bluetooth to skip passcode.")),
                         "cellSubtitleText");
  rows.push_back(bluetooth);
  rows.push_back(subtitleSwitchRow(*this, L("Disable Cellular Data"), keys::disableCell,
                                   L("Turn off cellular data when connected to whitelist")));
  rows.push_back(subtitleSwitchRow(*this, L("Notify by whitelist"), keys::notifyWhite,
                                   L("The whitelist also notifies you of Wi-Fi changes.")));
  rows.push_back(footerGroupRow(L("Exclude notification.")));
  for (const auto& key :
       {keys::whiteList1, keys::whiteList2, keys::whiteList3, keys::whiteList4, keys::whiteList5}) {
    rows.push_back(textFieldRow(*this, L("SSID"), key));
  }
  return rows;
}

PSSpecifierList ZPBlackController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Black List")));
  rows.push_back(subtitleSwitchRow(*this, L("Connect only White List"), keys::onlyWhiteList,
                                   L("Turn off Wi-Fi except for Whitelists")));
  rows.push_back(
      subtitleSwitchRow(*this, L("Display Alert"), keys::alert, L("Show alert when turned off")));
  rows.push_back(footerGroupRow(L("Wi-Fi is turned off automatically.")));
  for (const auto& key : {keys::blackList1, keys::blackList2, keys::blackList3, keys::blackList4,
                          keys::blackList5, keys::blackList6, keys::blackList7, keys::blackList8,
                          keys::blackList9, keys::blackList10}) {
    rows.push_back(textFieldRow(*this, L("SSID"), key));
  }
  return rows;
}

PSSpecifierList ZPWifiController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Wi-Fi Settings")));
  rows.push_back(subtitleSwitchRow(*this, L("Display Notify"), keys::showNotify,
                                   L("Show lable to Settings on Wi-Fi")));
  rows.push_back(footerGroupRow(L("Set Wi-Fi settings details.")));
  rows.push_back(subtitleSwitchRow(*this, L("Pull to Refresh"), keys::reflesh,
                                   L("Pull to Refresh Wi-Fi list")));
  rows.push_back(subtitleSwitchRow(*this, L("Show Known Networks"), keys::knowNetworks,
                                   L("Known Networks is displayed")));
  rows.push_back(subtitleSwitchRow(*this, L("Disable RSSI limit"), keys::rssiLimit,
                                   L("Displays weak RSSI signals Wi-Fi")));
  rows.push_back(subtitleSwitchRow(*this, L("Show MAC Address"), keys::macAddress,
                                   L("Display the Mac address in the Wi-Fi list")));
  rows.push_back(subtitleSwitchRow(*this, L("Show Security Type"), keys::security,
                                   L("Show Wi-Fi Security Type")));
  rows.push_back(subtitleSwitchRow(*this, L("Show RSSI strength"), keys::showRSSI,
                                   L("Display RSSI strength (dBm)")));
  return rows;
}
