#include "ZephloSettings/SSIDListPane.h"

#include "platform/preferencesframework/PSEditableTableCell.h"

namespace zephlo::settings {

std::shared_ptr<UITableViewCell> SSIDListPane::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath indexPath) {
  auto cell = StoredListPane::tableViewCellForRowAtIndexPath(table, indexPath);
  if (auto editable = std::dynamic_pointer_cast<PSEditableTableCell>(cell)) {
    if (editable->textField())
      editable->textField()->setClearButtonMode(UITextFieldViewModeWhileEditing);
  }
  return cell;
}

void SSIDListPane::_returnKeyPressed(const platform::id& notification) {
  view()->endEditing(true);
  StoredListPane::_returnKeyPressed(notification);
}

}  // namespace zephlo::settings
