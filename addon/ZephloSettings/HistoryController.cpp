#include "ZephloSettings/HistoryController.h"

#include "platform/foundation/NSBundle.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITableViewCell.h"
#include "prefrules/HistoryLog.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(HistoryController, PSViewController, [](platform::ObjCClass& c) {
  c.addMethod("clearData", platform::methodOf(&HistoryController::clearData), "v@:");
  c.addMethod("refreshList", platform::methodOf(&HistoryController::refreshList), "v@:");
})

namespace {
constexpr const char* kSettingsBundle = "/Library/PreferenceBundles/ZephloSettings.bundle";
constexpr const char* kCellIdentifier = "Cell";
constexpr const char* kPlainTextType = "public.utf8-plain-text";
}  // namespace

std::string HistoryController::localized(std::string_view english) const {
  auto bundle = NSBundle::bundleWithPath(kSettingsBundle);
  return bundle ? bundle->localizedStringForKey(english, english, "") : std::string(english);
}

bool HistoryController::initForContentSize(CGSize size) {
  if (!PSViewController::initForContentSize(size)) return false;
  table_ =
      UITableView::withFrame(CGRectMake(0, 0, size.width, size.height), UITableViewStyleGrouped);
  table_->setDataSource(self());
  table_->setDelegate(self());
  table_->setEditing(false);
  table_->setAllowsSelection(true);
  table_->setAllowsMultipleSelection(false);
  navigationItem().setTitle(localized("Network History"));
  navigationItem().setRightBarButtonItem(
      UIBarButtonItem::withSystemItem(UIBarButtonSystemItemTrash, self(), "clearData"));
  setView(table_);
  return true;
}

void HistoryController::viewWillAppear(bool animated) {
  PSViewController::viewWillAppear(animated);
  refreshList();
}

void HistoryController::refreshList() {
  tableData_ = historyLines();
  if (table_) table_->reloadData();
}

void HistoryController::clearData() {
  auto alert = UIAlertController::alertControllerWithTitle(
      localized("Clear Network History"), localized("Do you want to delete network history?"),
      UIAlertControllerStyleAlert);
  std::weak_ptr<HistoryController> weakSelf = std::static_pointer_cast<HistoryController>(self());
  alert->addAction(UIAlertAction::actionWithTitle(localized("OK"), UIAlertActionStyleDestructive,
                                                  [weakSelf](const auto&) {
                                                    clearHistory();
                                                    if (auto viewer = weakSelf.lock())
                                                      viewer->refreshList();
                                                  }));
  alert->addAction(
      UIAlertAction::actionWithTitle(localized("Cancel"), UIAlertActionStyleDefault, nullptr));
  presentViewController(alert, true, nullptr);
}

std::string HistoryController::lineAt(long row) const {
  if (!tableData_ || row < 0 || static_cast<size_t>(row) >= tableData_->size()) return {};
  // Lines are texts; anything else the file holds is shown as it reads, never dropped.
  return tableData_->text(static_cast<size_t>(row));
}

long HistoryController::numberOfSectionsInTableView(UITableView&) { return 1; }

long HistoryController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return tableData_ ? static_cast<long>(tableData_->size()) : 0;
}

std::shared_ptr<UITableViewCell> HistoryController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    cell = std::make_shared<UITableViewCell>();
    cell->initWithStyle(UITableViewCellStyleDefault, kCellIdentifier);
  }
  cell->textLabel()->setText(lineAt(indexPath.row));
  return cell;
}

void HistoryController::tableViewCommitEditingStyle(UITableView& table, long style,
                                                    NSIndexPath indexPath) {
  if (style != UITableViewCellEditingStyleDelete || !tableData_) return;
  const auto index = static_cast<size_t>(indexPath.row);
  if (indexPath.row < 0 || index >= tableData_->size()) return;
  const platform::StringArrayViews deleted = tableData_->take(index);
  table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationAutomatic);
  // That one line goes from the file as it is now, so that lines the service added meanwhile
  // are kept. When it can't be told for sure, nothing changes and the table shows the file.
  if (deleteHistoryLine(*tableData_, deleted, index) != HistoryDelete::Deleted) refreshList();
}

bool HistoryController::tableViewShouldShowMenuForRowAtIndexPath(UITableView&, NSIndexPath) {
  return true;
}

bool HistoryController::tableViewCanPerformAction(UITableView&, std::string_view action,
                                                  NSIndexPath, const platform::id&) {
  return action == "copy:";
}

void HistoryController::tableViewPerformAction(UITableView&, std::string_view action,
                                               NSIndexPath indexPath, const platform::id&) {
  if (action != "copy:") return;
  UIPasteboard::generalPasteboard().setValue(lineAt(indexPath.row), kPlainTextType);
}

void HistoryController::tableViewDidSelectRowAtIndexPath(UITableView& table,
                                                         NSIndexPath indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
}
