// A table view: a scroll view (content inset and offset) that asks its data source for rows and
// cells and tells its delegate of selections and menu actions. Cells are reused by identifier.
// Main thread only. The data source and delegate are held weakly.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UITableViewProtocols.h"
#include "platform/uikit/UIView.h"

enum UITableViewStyle : long {
  UITableViewStylePlain = 0,
  UITableViewStyleGrouped = 1,
};

class UITableView : public UIView {
  PLATFORM_OBJC_CLASS(UITableView)
 public:
  // initWithFrame:style:.
  static std::shared_ptr<UITableView> withFrame(CGRect frame, long style);

  long style() const { return style_; }
  UIEdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(UIEdgeInsets insets) { contentInset_ = insets; }
  CGPoint contentOffset() const { return contentOffset_; }
  void setContentOffset(CGPoint offset) { contentOffset_ = offset; }

  // The objects must also be a UITableViewDataSource / UITableViewDelegate.
  void setDataSource(const platform::id& source) { dataSource_ = source; }
  void setDelegate(const platform::id& delegate) { delegate_ = delegate; }
  UITableViewDataSource* dataSource() const;
  UITableViewDelegate* delegate() const;

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { editing_ = editing; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  void reloadData() { ++reloadCount_; }
  int reloadCount() const { return reloadCount_; }
  void deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, long animation);
  const std::vector<std::pair<NSIndexPath, long>>& deletedRows() const { return deleted_; }

  // A cell kept for reuse under the identifier, or nullptr.
  std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // Returns a cell shown earlier to the pool (the host scrolls it away).
  void enqueueReusableCell(const std::shared_ptr<UITableViewCell>& cell);

  std::optional<NSIndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(NSIndexPath path) { selected_ = path; }
  void deselectRowAtIndexPath(NSIndexPath path, bool animated);

  // The host drives the table as a user would: a row's cell, a tap, a menu action.
  long numberOfRows(long section);
  std::shared_ptr<UITableViewCell> cellForRow(NSIndexPath path);
  void tapRow(NSIndexPath path);

 private:
  long style_ = UITableViewStylePlain;
  UIEdgeInsets contentInset_;
  CGPoint contentOffset_;
  std::weak_ptr<NSObject> dataSource_;
  std::weak_ptr<NSObject> delegate_;
  bool editing_ = false;
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  int reloadCount_ = 0;
  std::vector<std::pair<NSIndexPath, long>> deleted_;
  std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reusable_;
  std::optional<NSIndexPath> selected_;
};
