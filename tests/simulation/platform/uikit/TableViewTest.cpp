// Tables: cells reused by identifier, rows and cells asked of a data source held weakly, and
// taps that select and tell the delegate when selection is allowed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/uikit/UITableView.h"
#include "platform/uikit/UITableViewCell.h"

namespace {

std::shared_ptr<UITableViewCell> cellWith(long style, std::string identifier) {
  auto cell = std::make_shared<UITableViewCell>();
  cell->initWithStyle(style, std::move(identifier));
  return cell;
}

TEST(TableReuseTest, CellsComeBackUnderTheirOwnIdentifierLastInFirstOut) {
  auto table = UITableView::withFrame(CGRectMake(0, 0, 320, 480), UITableViewStyleGrouped);
  EXPECT_EQ(table->style(), UITableViewStyleGrouped);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell"), nullptr) << "empty pool";

  auto first = cellWith(UITableViewCellStyleDefault, "Cell");
  auto second = cellWith(UITableViewCellStyleDefault, "Cell");
  auto other = cellWith(UITableViewCellStyleSubtitle, "Other");
  auto anonymous = cellWith(UITableViewCellStyleDefault, "");
  for (const auto& c : {first, second, other, anonymous}) table->enqueueReusableCell(c);
  table->enqueueReusableCell(nullptr);

  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell"), second);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell"), first);
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Cell"), nullptr) << "each cell once";
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier(""), nullptr) << "no identifier, no reuse";
  EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Other"), other);
}

TEST(TableCellTest, OnlyTheStylesWithASecondLineHaveADetailLabel) {
  struct Case {
    long style;
    bool detail;
  };
  for (const Case c :
       {Case{UITableViewCellStyleDefault, false}, Case{UITableViewCellStyleValue1, true},
        Case{UITableViewCellStyleValue2, true}, Case{UITableViewCellStyleSubtitle, true}}) {
    auto cell = cellWith(c.style, "Cell");
    EXPECT_EQ(cell->detailTextLabel() != nullptr, c.detail) << "style " << c.style;
    ASSERT_NE(cell->textLabel(), nullptr);
    ASSERT_NE(cell->imageView(), nullptr);
    EXPECT_EQ(cell->textLabel()->superview(), cell);
    EXPECT_EQ(cell->subviews().size(), c.detail ? 3u : 2u);
  }
}

class Rows : public NSObject, public UITableViewDataSource, public UITableViewDelegate {
 public:
  long tableViewNumberOfRowsInSection(UITableView&, long section) override {
    return section == 0 ? 3 : 0;
  }
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                  NSIndexPath path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("Row");
    if (!cell) {
      cell = cellWith(UITableViewCellStyleDefault, "Row");
      ++made;
    }
    cell->textLabel()->setText("row " + std::to_string(path.row));
    return cell;
  }
  void tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) override {
    selected.push_back(path);
  }
  int made = 0;
  std::vector<NSIndexPath> selected;
};

TEST(TableDataSourceTest, RowsAndCellsComeFromALiveDataSource) {
  auto table = UITableView::withFrame({}, UITableViewStylePlain);
  EXPECT_EQ(table->numberOfRows(0), 0) << "no data source";
  EXPECT_EQ(table->cellForRow({0, 0}), nullptr);

  auto rows = std::make_shared<Rows>();
  table->setDataSource(rows);
  EXPECT_EQ(table->numberOfRows(0), 3);
  EXPECT_EQ(table->numberOfRows(1), 0);

  auto shown = table->cellForRow({0, 0});
  table->enqueueReusableCell(shown);  // scrolled away
  auto next = table->cellForRow({0, 2});
  EXPECT_EQ(next, shown) << "the scrolled-away cell is reused";
  EXPECT_EQ(next->textLabel()->text(), "row 2");
  EXPECT_EQ(rows->made, 1);

  rows.reset();  // held weakly
  EXPECT_EQ(table->dataSource(), nullptr);
  EXPECT_EQ(table->numberOfRows(0), 0);
}

TEST(TableSelectionTest, ATapSelectsAndTellsTheDelegateUnlessSelectionIsOff) {
  auto table = UITableView::withFrame({}, UITableViewStylePlain);
  auto rows = std::make_shared<Rows>();
  table->setDelegate(rows);

  table->tapRow({0, 1});
  EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1}));
  table->deselectRowAtIndexPath({0, 2}, true);
  EXPECT_EQ(table->indexPathForSelectedRow(), (NSIndexPath{0, 1})) << "another row: kept";
  table->deselectRowAtIndexPath({0, 1}, true);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

  table->setAllowsSelection(false);
  table->tapRow({0, 2});
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(rows->selected, (std::vector<NSIndexPath>{{0, 1}}));

  table->deleteRowsAtIndexPaths({{0, 0}, {0, 2}}, UITableViewRowAnimationAutomatic);
  ASSERT_EQ(table->deletedRows().size(), 2u);
  EXPECT_EQ(table->deletedRows()[1].first, (NSIndexPath{0, 2}));
  EXPECT_EQ(table->deletedRows()[1].second, UITableViewRowAnimationAutomatic);
}

}  // namespace
