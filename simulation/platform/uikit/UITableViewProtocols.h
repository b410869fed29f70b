// What a table asks of its data source and its delegate. A view controller that feeds a table
// implements these and sets itself as the table's data source and delegate.
#pragma once

#include <memory>
#include <string_view>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/NSIndexPath.h"

class UITableView;
class UITableViewCell;

enum UITableViewCellEditingStyle : long {
  UITableViewCellEditingStyleNone = 0,
  UITableViewCellEditingStyleDelete = 1,
  UITableViewCellEditingStyleInsert = 2,
};

enum UITableViewRowAnimation : long {
  UITableViewRowAnimationFade = 0,
  UITableViewRowAnimationNone = 5,
  UITableViewRowAnimationAutomatic = 100,
};

class UITableViewDataSource {
 public:
  virtual ~UITableViewDataSource() = default;
  virtual long numberOfSectionsInTableView(UITableView&) { return 1; }
  virtual long tableViewNumberOfRowsInSection(UITableView& table, long section) = 0;
  virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
      UITableView& table, NSIndexPath indexPath) = 0;
  virtual void tableViewCommitEditingStyle(UITableView&, long, NSIndexPath) {}
};

class UITableViewDelegate {
 public:
  virtual ~UITableViewDelegate() = default;
  virtual void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath) {}
  virtual bool tableViewShouldShowMenuForRowAtIndexPath(UITableView&, NSIndexPath) { return false; }
  virtual bool tableViewCanPerformAction(UITableView&, std::string_view, NSIndexPath,
                                         const platform::id&) {
    return false;
  }
  virtual void tableViewPerformAction(UITableView&, std::string_view, NSIndexPath,
                                      const platform::id&) {}
};
