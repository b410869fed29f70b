// Making the rows of the panes: each kind of row with its target, getter and setter, and a
// stored row's key, default, label and subtitle taken from the key table's declaration.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/preferencesframework/PSListController.h"
#include "prefcontract/PreferenceKeys.h"

namespace zephlo::settings {

// Labels and texts through the pane's bundle, the English text as key and fallback.
std::string localized(const PSListController& pane, std::string_view english);

std::shared_ptr<PSSpecifier> groupRow(std::string label);
// A row that stores a value: target the pane, the pane read and write rules as getter and
// setter, "key" and "default" from the declaration, the label as given.
std::shared_ptr<PSSpecifier> storedRow(PSListController& pane, std::string label, long cellType,
                                       const PreferenceKey& key);
// A switch labelled as the key declares (its label before platform version 1443.0 when
// `legacy`), localised.
std::shared_ptr<PSSpecifier> switchRow(PSListController& pane, const PreferenceKey& key,
                                       bool legacy = false);
// A switch shown with a second line, the key's subtitle: cell class PSSubtitleSwitchTableCell,
// "cellSubtitleText".
std::shared_ptr<PSSpecifier> subtitleSwitchRow(PSListController& pane, const PreferenceKey& key);
// A text field row (PSTextFieldSpecifier) labelled as the key declares: target, getter and
// setter as a switch, "key" alone.
std::shared_ptr<PSSpecifier> textFieldRow(PSListController& pane, const PreferenceKey& key);
// An unlabelled group with a footer.
std::shared_ptr<PSSpecifier> footerGroupRow(std::string footer);
// A link to the pane class named `detail`, looked up now.
std::shared_ptr<PSSpecifier> linkRow(PSListController& pane, std::string label,
                                     std::string_view detail);
// A link shown with a second line: cell class PSSubtitleDisclosureTableCell,
// "cellSubtitleText" the subtitle as given.
std::shared_ptr<PSSpecifier> subtitleLinkRow(PSListController& pane, std::string label,
                                             std::string_view detail, std::string subtitle);
// A button whose action is sent to the pane with the row.
std::shared_ptr<PSSpecifier> buttonRow(PSListController& pane, std::string label,
                                       std::string action);
// A button shown with a second line: cell class CustomButtonCell, "subtitle" as given.
std::shared_ptr<PSSpecifier> subtitleButtonRow(PSListController& pane, std::string label,
                                               std::string action, std::string subtitle);
// Sets "cellClass" to the class of that name, looked up now (left unset when none is loaded).
void setCellClass(PSSpecifier& row, std::string_view className);

}  // namespace zephlo::settings
