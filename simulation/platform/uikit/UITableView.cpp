/*
 * Drives a table without drawing it: row and cell requests go to the data source, taps go to the
 * delegate, and cells wait in pools keyed by identifier. With no data source, there are zero rows
 * and no cells.
 */
#include "platform/uikit/UITableView.h"

#include "platform/uikit/UITableViewCell.h"

PLATFORM_OBJC_IMPLEMENT(UITableView, UIView, [](platform::ObjCClass&) {})

std::shared_ptr<UITableView> UITableView::withFrame(CGRect frame, long style) {
  auto table = UIView::make<UITableView>(frame);
  table->style_ = style;
  return table;
}

UITableViewDataSource* UITableView::dataSource() const {
  // The temporary lock ends with this statement, so another owner must keep the object alive while
  // the pointer is used. An object of another type gives nullptr.
  return dynamic_cast<UITableViewDataSource*>(dataSource_.lock().get());
}

UITableViewDelegate* UITableView::delegate() const {
  return dynamic_cast<UITableViewDelegate*>(delegate_.lock().get());
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& paths, long animation) {
  // Only records the request; the rows themselves belong to the data source.
  for (const auto& p : paths) deleted_.emplace_back(p, animation);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  auto it = reusable_.find(identifier);
  if (it == reusable_.end() || it->second.empty()) return nullptr;
  // The most recently returned cell goes out first, and leaves the pool so that it can't serve two
  // rows.
  auto cell = it->second.back();
  it->second.pop_back();
  return cell;
}

void UITableView::enqueueReusableCell(const std::shared_ptr<UITableViewCell>& cell) {
  if (cell && !cell->reuseIdentifier().empty()) reusable_[cell->reuseIdentifier()].push_back(cell);
}

void UITableView::deselectRowAtIndexPath(NSIndexPath path, bool) {
  // Deselecting any other row leaves the current selection alone.
  if (selected_ && *selected_ == path) selected_.reset();
}

long UITableView::numberOfRows(long section) {
  auto* source = dataSource();
  return source ? source->tableViewNumberOfRowsInSection(*this, section) : 0;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRow(NSIndexPath path) {
  auto* source = dataSource();
  return source ? source->tableViewCellForRowAtIndexPath(*this, path) : nullptr;
}

void UITableView::tapRow(NSIndexPath path) {
  if (!allowsSelection_) return;
  // Set before the delegate is called, so that its handler can deselect the row.
  selected_ = path;
  if (auto* d = delegate()) d->tableViewDidSelectRowAtIndexPath(*this, path);
}
