#include "ZephloSettings/Rows.h"

#include "platform/preferencesframework/PSTextFieldSpecifier.h"

namespace zephlo::settings {

std::string localized(const PSListController& pane, std::string_view english) {
  auto bundle = pane.bundle();
  return bundle ? bundle->localizedStringForKey(english, english, "") : std::string(english);
}

std::shared_ptr<PSSpecifier> groupRow(std::string label) {
  return PSSpecifier::preferenceSpecifierNamed(std::move(label), nullptr, "", "", nullptr,
                                               PSGroupCell, nullptr);
}

std::shared_ptr<PSSpecifier> storedRow(PSListController& pane, std::string label, long cellType,
                                       const PreferenceKey& key) {
  auto row = PSSpecifier::preferenceSpecifierNamed(
      std::move(label), pane.self(),
      "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr, cellType, nullptr);
  row->setProperty(platform::Value(key.name), "key");
  if (key.hasDefault) row->setProperty(key.defaultValue(), "default");
  return row;
}

std::shared_ptr<PSSpecifier> switchRow(PSListController& pane, const PreferenceKey& key,
                                       bool legacy) {
  const std::string_view label = legacy && !key.legacyLabel.empty() ? key.legacyLabel : key.label;
  return storedRow(pane, localized(pane, label), PSSwitchCell, key);
}

std::shared_ptr<PSSpecifier> subtitleSwitchRow(PSListController& pane, const PreferenceKey& key) {
  auto row = switchRow(pane, key);
  setCellClass(*row, "PSSubtitleSwitchTableCell");
  row->setProperty(platform::Value(localized(pane, key.subtitle)), "cellSubtitleText");
  return row;
}

std::shared_ptr<PSSpecifier> textFieldRow(PSListController& pane, const PreferenceKey& key) {
  auto row = PSTextFieldSpecifier::preferenceSpecifierNamed(
      localized(pane, key.label), pane.self(),
      "setPreferenceValue:specifier:", "readPreferenceValue:", nullptr, PSEditTextCell, nullptr);
  row->setProperty(platform::Value(key.name), "key");
  return row;
}

std::shared_ptr<PSSpecifier> footerGroupRow(std::string footer) {
  auto row = PSSpecifier::emptyGroupSpecifier();
  row->setProperty(platform::Value(std::move(footer)), "footerText");
  return row;
}

std::shared_ptr<PSSpecifier> linkRow(PSListController& pane, std::string label,
                                     std::string_view detail) {
  return PSSpecifier::preferenceSpecifierNamed(std::move(label), pane.self(), "", "",
                                               objc_getClass(detail), PSLinkCell, nullptr);
}

std::shared_ptr<PSSpecifier> subtitleLinkRow(PSListController& pane, std::string label,
                                             std::string_view detail, std::string subtitle) {
  auto row = linkRow(pane, std::move(label), detail);
  setCellClass(*row, "PSSubtitleDisclosureTableCell");
  row->setProperty(platform::Value(std::move(subtitle)), "cellSubtitleText");
  return row;
}

std::shared_ptr<PSSpecifier> buttonRow(PSListController& pane, std::string label,
                                       std::string action) {
  auto row = PSSpecifier::preferenceSpecifierNamed(std::move(label), pane.self(), "", "", nullptr,
                                                   PSTableCell::cellTypeFromString("PSButtonCell"),
                                                   nullptr);
  row->setButtonAction(std::move(action));
  return row;
}

std::shared_ptr<PSSpecifier> subtitleButtonRow(PSListController& pane, std::string label,
                                               std::string action, std::string subtitle) {
  auto row = buttonRow(pane, std::move(label), std::move(action));
  setCellClass(*row, "CustomButtonCell");
  row->setProperty(platform::Value(std::move(subtitle)), "subtitle");
  return row;
}

void setCellClass(PSSpecifier& row, std::string_view className) {
  if (platform::ObjCClass* cls = objc_getClass(className)) row.setProperty(cls, "cellClass");
}

}  // namespace zephlo::settings
