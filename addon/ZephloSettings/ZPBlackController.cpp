#include "ZephloSettings/ZPBlackController.h"

#include "ZephloSettings/Rows.h"
#include "prefcontract/PreferenceKeys.h"

using namespace zephlo;
using namespace zephlo::settings;

PLATFORM_OBJC_IMPLEMENT(ZPBlackController, PSListController, StoredListPane::registerMethods)

PSSpecifierList ZPBlackController::buildRows() {
  const auto L = [this](std::string_view english) { return localized(*this, english); };
  PSSpecifierList rows;
  rows.push_back(groupRow(L("Black List")));
  rows.push_back(subtitleSwitchRow(*this, keys::onlyWhiteList));
  rows.push_back(subtitleSwitchRow(*this, keys::alert));
  rows.push_back(footerGroupRow(L("Wi-Fi is turned off automatically.")));
  for (const auto& key : {keys::blackList1, keys::blackList2, keys::blackList3, keys::blackList4,
                          keys::blackList5, keys::blackList6, keys::blackList7, keys::blackList8,
                          keys::blackList9, keys::blackList10}) {
    rows.push_back(textFieldRow(*this, key));
  }
  return rows;
}
