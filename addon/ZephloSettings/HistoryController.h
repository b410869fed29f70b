// The network history viewer: the lines of the history log in stored order, with copy, delete
// by swipe and clear by the trash button. It is its own table's data source and delegate and
// wears none of the panes' chrome. It posts nothing. Main thread only.
#pragma once

#include <optional>

#include "platform/plist/StringArrayRows.h"
#include "platform/plist/StringArrayViews.h"
#include "platform/preferencesframework/PSViewController.h"
#include "platform/uikit/UITableView.h"

class HistoryController : public PSViewController,
                          public UITableViewDataSource,
                          public UITableViewDelegate,
                          public platform::StringArrayRows {
  PLATFORM_OBJC_CLASS(HistoryController)
 public:
  bool initForContentSize(CGSize size) override;
  void viewWillAppear(bool animated) override;

  // Loads the lines from the file and redisplays them.
  void refreshList();
  // The trash button: asks, then removes the whole file.
  void clearData();

  // The lines shown; nothing when the file or its "History" array is missing. They are the
  // file's array as read, kept as views into its bytes until a row asks for its text.
  const std::optional<platform::StringArrayViews>& tableData() const { return tableData_; }
  void setTableData(std::optional<platform::StringArrayViews> data) {
    tableData_ = std::move(data);
  }
  const platform::StringArrayViews* rowTexts() const override {
    return tableData_ ? &*tableData_ : nullptr;
  }

  long numberOfSectionsInTableView(UITableView& table) override;
  long tableViewNumberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                  NSIndexPath indexPath) override;
  void tableViewCommitEditingStyle(UITableView& table, long style, NSIndexPath indexPath) override;
  bool tableViewShouldShowMenuForRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;
  bool tableViewCanPerformAction(UITableView& table, std::string_view action, NSIndexPath indexPath,
                                 const platform::id& sender) override;
  void tableViewPerformAction(UITableView& table, std::string_view action, NSIndexPath indexPath,
                              const platform::id& sender) override;
  void tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath indexPath) override;

  std::shared_ptr<UITableView> table() const { return table_; }

 private:
  std::string localized(std::string_view english) const;
  std::string lineAt(long row) const;

  std::optional<platform::StringArrayViews> tableData_;
  std::shared_ptr<UITableView> table_;
};
