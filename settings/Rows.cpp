#include "Rows.h"

namespace zephlo::settings {

std::string localized(const PSListController& pane, std::string_view english) {
  auto bundle = pane.bundle();
  return bundle ? bundle->localizedStringForKey(english, english, "") : std::string(english);
}

std::shared_ptr<PSSpecifier> groupRow(std::string label) {
  // A group has no value and no action, hence no target, getter or setter.
  return PSSpecifier::preferenceSpecifierNamed(std::move(label), nullptr, "", "", nullptr,
                                               PSGroupCell, nullptr);
}

std::shared_ptr<PSSpecifier> storedRow(PSListController& pane, std::string label, long cellType,
                                       const PreferenceKey& key) {
  // These selector strings are how the list reaches the pane's `setPreferenceValue` and
  // `readPreferenceValue`, so they must match the selectors registered for those methods.
  auto row = PSSpecifier::preferenceSpecifierNamed(
      std::move(label), pane.self(),
      "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr, cellType, nullptr);
  row->setProperty(platform::Value(key.name), "key");
  // `StoredListPane::readPreferenceValue` hands this property to `paneRead`, so it is set only
  // where the key declares a default.
  if (key.hasDefault) row->setProperty(key.defaultValue(), "default");
  return row;
}

std::shared_ptr<PSSpecifier> linkRow(PSListController& pane, std::string label,
                                     std::string_view detail) {
  return PSSpecifier::preferenceSpecifierNamed(
      std::move(label), pane.self(), "", "", platform::objc_getClass(detail), PSLinkCell, nullptr);
}

std::shared_ptr<PSSpecifier> buttonRow(PSListController& pane, std::string label,
                                       std::string action) {
  // The getter and setter stay empty because a button stores nothing; its action is attached
  // separately below.
  auto row = PSSpecifier::preferenceSpecifierNamed(std::move(label), pane.self(), "", "", nullptr,
                                                   PSTableCell::cellTypeFromString("PSButtonCell"),
                                                   nullptr);
  row->setButtonAction(std::move(action));
  return row;
}

void setCellClass(PSSpecifier& row, std::string_view className) {
  if (platform::ObjCClass* cls = platform::objc_getClass(className))
    row.setProperty(cls, "cellClass");
}

}  // namespace zephlo::settings
