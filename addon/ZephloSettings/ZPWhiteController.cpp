#include "ZephloSettings/ZPWhiteController.h"

#include "ZephloSettings/Rows.h"
#include "prefcontract/PreferenceKeys.h"

using namespace zephlo;
using namespace zephlo::settings;

PLATFORM_OBJC_IMPLEMENT(ZPWhiteController, PSListController, StoredListPane::registerMethods)

PSSpecifierList ZPWhiteController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  auto group = groupRow(L("White List"));
  group->setProperty(platform::Value(L("NOPASSCODE")), "footerText");
  rows.push_back(group);
  rows.push_back(subtitleSwitchRow(*this, keys::useNoPass));
  rows.push_back(subtitleSwitchRow(*this, keys::noBlacklist));
  rows.push_back(subtitleLinkRow(*this, L("Passcode skip by Bluetooth"), "ZPBTListController",
                                 L("Turn on connect Bluetooth to skip passcode.")));
  rows.push_back(subtitleSwitchRow(*this, keys::disableCell));
  rows.push_back(subtitleSwitchRow(*this, keys::notifyWhite));
  rows.push_back(footerGroupRow(L("Exclude notification.")));
  for (const auto& key :
       {keys::whiteList1, keys::whiteList2, keys::whiteList3, keys::whiteList4, keys::whiteList5}) {
    rows.push_back(textFieldRow(*this, key));
  }
  return rows;
}
