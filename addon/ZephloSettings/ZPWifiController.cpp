#include "ZephloSettings/ZPWifiController.h"

#include "ZephloSettings/Rows.h"
#include "prefcontract/PreferenceKeys.h"

using namespace zephlo;
using namespace zephlo::settings;

PLATFORM_OBJC_IMPLEMENT(ZPWifiController, PSListController, StoredListPane::registerMethods)

PSSpecifierList ZPWifiController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Wi-Fi Settings")));
  rows.push_back(subtitleSwitchRow(*this, keys::showNotify));
  rows.push_back(footerGroupRow(L("Set Wi-Fi settings details.")));
  rows.push_back(subtitleSwitchRow(*this, keys::reflesh));
  rows.push_back(subtitleSwitchRow(*this, keys::knowNetworks));
  rows.push_back(subtitleSwitchRow(*this, keys::rssiLimit));
  rows.push_back(subtitleSwitchRow(*this, keys::macAddress));
  rows.push_back(subtitleSwitchRow(*this, keys::security));
  rows.push_back(subtitleSwitchRow(*this, keys::showRSSI));
  return rows;
}
