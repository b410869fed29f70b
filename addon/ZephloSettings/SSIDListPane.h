// The list panes with SSID fields (whitelist, blacklist): a clear button in each text field
// while editing, and the return key ending editing in the whole view first.
#pragma once

#include "ZephloSettings/StoredListPane.h"

namespace zephlo::settings {

class SSIDListPane : public StoredListPane {
 public:
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                  NSIndexPath indexPath) override;
  void _returnKeyPressed(const platform::id& notification) override;
};

}  // namespace zephlo::settings
