// The list controller: rows built once and again on reload, sections headed by group rows, the
// getter, setter and button action sent to the row's target, and the cell each row gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/preferencesframework/PSListController.h"
#include "platform/preferencesframework/PSSubtitleDisclosureTableCell.h"
#include "platform/preferencesframework/PSSubtitleSwitchTableCell.h"
#include "platform/uikit/UIImage.h"

namespace {

class TestPane : public PSListController {
  PLATFORM_OBJC_CLASS(TestPane)
 public:
  std::shared_ptr<const PSSpecifierList> specifiers() override {
    if (!specifiersSlot) {
      ++builds;
      specifiersSlot = std::make_shared<const PSSpecifierList>(rows);
    }
    return specifiersSlot;
  }
  platform::Value readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) override {
    return platform::Value("read " + s->identifier());
  }
  void setPreferenceValue(const platform::Value& value,
                          const std::shared_ptr<PSSpecifier>& s) override {
    writes.emplace_back(s->identifier(), value);
  }
  void pressed(const platform::id& sender) { pressedRows.push_back(sender); }

  PSSpecifierList rows;
  int builds = 0;
  std::vector<std::pair<std::string, platform::Value>> writes;
  std::vector<platform::id> pressedRows;
};

}  // namespace

PLATFORM_OBJC_IMPLEMENT(TestPane, PSListController, [](platform::ObjCClass& c) {
  c.addMethod("pressed:", platform::methodOf(&TestPane::pressed), "v@:@");
})

namespace {

constexpr const char* kSetter = "setPreferenceValue:specifier:";
constexpr const char* kGetter = "readPreferenceValue:";

std::shared_ptr<PSSpecifier> row(std::string name, const platform::id& target, long cell,
                                 std::string setter = kSetter, std::string getter = kGetter) {
  auto s = PSSpecifier::preferenceSpecifierNamed(name, target, std::move(setter), std::move(getter),
                                                 nullptr, cell, nullptr);
  s->setProperty(platform::Value(name), "key");
  return s;
}

std::shared_ptr<PSSpecifier> group(std::string name) {
  return PSSpecifier::groupSpecifierWithName(std::move(name));
}

TEST(ListControllerTest, RowsAreBuiltOnceAndAgainOnlyOnReload) {
  auto plain = std::make_shared<PSListController>();
  auto none = plain->specifiers();
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(plain->specifiers(), none);

  auto pane = std::make_shared<TestPane>();
  pane->rows = {group("Settings"), row("enabled", pane, PSSwitchCell)};
  auto first = pane->specifiers();
  EXPECT_EQ(pane->specifiers(), first);
  EXPECT_EQ(pane->numberOfSectionsInTableView(*UITableView::withFrame({}, 0)), 1);
  EXPECT_EQ(pane->builds, 1) << "asked three times, built once";

  pane->rows.push_back(row("sound", pane, PSSwitchCell));
  EXPECT_EQ(pane->specifiers()->size(), 2u) << "a changed recipe is not seen before a reload";
  pane->reloadSpecifiers();
  EXPECT_EQ(pane->builds, 2);
  EXPECT_EQ(pane->specifiers()->size(), 3u);
  EXPECT_NE(pane->specifiers(), first);
}

TEST(ListControllerTest, GroupRowsHeadSectionsAndAreNotRowsThemselves) {
  auto pane = std::make_shared<TestPane>();
  auto lead = row("lead", pane, PSSwitchCell);
  auto a1 = row("a1", pane, PSSwitchCell), a2 = row("a2", pane, PSLinkCell);
  auto c1 = row("c1", pane, PSButtonCell);
  auto a = group("A"), b = group("B"), c = group("C");
  // Rows before the first group form a section of their own; an empty group is a section.
  pane->rows = {lead, a, a1, a2, b, c, c1};
  auto table = UITableView::withFrame({}, UITableViewStyleGrouped);

  EXPECT_EQ(pane->numberOfSectionsInTableView(*table), 4);
  const std::vector<long> rowsPerSection = {1, 2, 0, 1, 0};
  for (long s = 0; s < static_cast<long>(rowsPerSection.size()); ++s) {
    EXPECT_EQ(pane->tableViewNumberOfRowsInSection(*table, s), rowsPerSection[s]) << s;
  }
  EXPECT_EQ(pane->tableViewNumberOfRowsInSection(*table, -1), 0);

  const std::vector<std::pair<NSIndexPath, std::shared_ptr<PSSpecifier>>> places = {
      {{0, 0}, lead}, {{1, 0}, a1}, {{1, 1}, a2}, {{3, 0}, c1}};
  for (const auto& [path, specifier] : places) {
    EXPECT_EQ(pane->specifierAtIndexPath(path), specifier) << specifier->name();
    EXPECT_EQ(pane->indexPathForSpecifier(specifier), path) << specifier->name();
  }
  for (NSIndexPath outside : {NSIndexPath{1, 2}, NSIndexPath{2, 0}, NSIndexPath{4, 0},
                              NSIndexPath{-1, 0}, NSIndexPath{0, -1}}) {
    EXPECT_EQ(pane->specifierAtIndexPath(outside), nullptr)
        << outside.section << "," << outside.row;
  }
  EXPECT_EQ(pane->indexPathForSpecifier(b), std::nullopt) << "a group row has no place";
  EXPECT_EQ(pane->indexPathForSpecifier(row("elsewhere", pane, PSSwitchCell)), std::nullopt);
}

TEST(ListControllerTest, TheGetterAndSetterGoToALiveListControllerTargetByTheirNames) {
  auto pane = std::make_shared<TestPane>();
  auto plainPane = std::make_shared<PSListController>();
  auto notAPane = std::make_shared<NSObject>();
  auto gone = std::make_shared<TestPane>();

  auto defaulted = row("defaulted", plainPane, PSSwitchCell);
  defaulted->setProperty(platform::Value(true), "default");

  struct Case {
    std::shared_ptr<PSSpecifier> row;
    platform::Value read;  // nothing: the getter is not sent
    bool written;
  };
  const std::vector<Case> cases = {
      {row("sound", pane, PSSwitchCell), platform::Value("read sound"), true},
      {defaulted, platform::Value(true), true},  // the base reads "default", writes nothing
      {row("unnamed", pane, PSSwitchCell, "", ""), {}, false},
      {row("renamed", pane, PSSwitchCell, "setValue:", "value:"), {}, false},
      {row("foreign", notAPane, PSSwitchCell), {}, false},
      {row("gone", gone, PSSwitchCell), {}, false},
  };
  gone.reset();
  for (const auto& c : cases) {
    EXPECT_EQ(pane->valueForSpecifier(c.row), c.read) << c.row->name();
    EXPECT_EQ(pane->setValueForSpecifier(platform::Value(1), c.row), c.written) << c.row->name();
  }
  EXPECT_EQ(pane->valueForSpecifier(nullptr), platform::Value());
  EXPECT_FALSE(pane->setValueForSpecifier(platform::Value(1), nullptr));
  ASSERT_EQ(pane->writes.size(), 1u);
  EXPECT_EQ(pane->writes[0].first, "sound");
  EXPECT_EQ(pane->writes[0].second, platform::Value(1));
}

TEST(ListControllerTest, AButtonsActionGoesToItsTargetWithTheRow) {
  auto pane = std::make_shared<TestPane>();
  auto press = row("press", pane, PSButtonCell, "", "");
  press->setButtonAction("pressed:");
  auto unanswered = row("unanswered", pane, PSButtonCell, "", "");
  unanswered->setButtonAction("resetSettings");
  auto noAction = row("noAction", pane, PSButtonCell, "", "");

  EXPECT_TRUE(pane->performButtonAction(press));
  EXPECT_FALSE(pane->performButtonAction(unanswered));
  EXPECT_FALSE(pane->performButtonAction(noAction));
  EXPECT_FALSE(pane->performButtonAction(nullptr));
  ASSERT_EQ(pane->pressedRows.size(), 1u);
  EXPECT_EQ(pane->pressedRows[0], press);

  auto orphan = row("orphan", std::make_shared<TestPane>(), PSButtonCell, "", "");
  orphan->setButtonAction("pressed:");
  EXPECT_FALSE(pane->performButtonAction(orphan)) << "the target is gone";
}

TEST(ListControllerTest, EachRowGetsTheCellItsClassOrTypeCallsFor) {
  auto pane = std::make_shared<TestPane>();
  auto link = row("link", pane, PSLinkCell);
  link->setProperty(&PSSubtitleDisclosureTableCell::class_(), "cellClass");
  link->setProperty(platform::Value("Exclude notification."), "cellSubtitleText");
  auto notACell = row("notACell", pane, PSSwitchCell);
  notACell->setProperty(&UIView::class_(), "cellClass");
  auto icon = std::make_shared<UIImage>();
  notACell->setProperty(platform::id(icon), "iconImage");
  auto field = row("field", pane, PSEditTextCell);
  auto button = row("button", pane, PSButtonCell);

  struct Case {
    std::shared_ptr<PSSpecifier> row;
    const platform::ObjCClass* cls;
    long style;
  };
  for (const auto& c :
       {Case{link, &PSSubtitleDisclosureTableCell::class_(), UITableViewCellStyleSubtitle},
        Case{notACell, &PSTableCell::class_(), UITableViewCellStyleValue1},
        Case{field, &PSEditableTableCell::class_(), UITableViewCellStyleValue1},
        Case{button, &PSTableCell::class_(), UITableViewCellStyleDefault}}) {
    auto cell = pane->cellForSpecifier(c.row);
    ASSERT_NE(cell, nullptr) << c.row->name();
    EXPECT_EQ(&cell->objcClass(), c.cls) << c.row->name();
    EXPECT_EQ(cell->style(), c.style) << c.row->name();
    EXPECT_EQ(cell->reuseIdentifier(), c.row->identifier());
    EXPECT_EQ(cell->specifier(), c.row);
    EXPECT_EQ(cell->textLabel()->text(), c.row->name());
  }
  EXPECT_EQ(pane->cellForSpecifier(link)->detailTextLabel()->text(), "Exclude notification.");
  EXPECT_EQ(pane->cellForSpecifier(notACell)->imageView()->image(), icon);
  auto editable = std::dynamic_pointer_cast<PSEditableTableCell>(pane->cellForSpecifier(field));
  ASSERT_NE(editable, nullptr);
  EXPECT_EQ(editable->textField()->text(), "read field") << "the field shows the row's value";
  EXPECT_EQ(pane->cellForSpecifier(nullptr), nullptr);

  // A value that is not a text leaves the field empty.
  auto plainPane = std::make_shared<PSListController>();
  auto numeric = row("numeric", plainPane, PSEditTextCell);
  numeric->setProperty(platform::Value(5), "default");
  auto numericCell =
      std::dynamic_pointer_cast<PSEditableTableCell>(plainPane->cellForSpecifier(numeric));
  ASSERT_NE(numericCell, nullptr);
  EXPECT_EQ(numericCell->textField()->text(), "");
}

TEST(ListControllerTest, TheLoadedViewIsATableThePaneFeeds) {
  auto pane = std::make_shared<TestPane>();
  ASSERT_TRUE(pane->initForContentSize(CGSize{320, 480}));
  auto sound = row("sound", pane, PSSwitchCell);
  pane->rows = {group("Settings"), row("enabled", pane, PSSwitchCell), sound};

  auto view = pane->view();
  auto table = pane->table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(view, table);
  EXPECT_EQ(table->frame(), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(table->autoresizingMask(),
            UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  EXPECT_EQ(table->numberOfRows(0), 2);
  auto cell = std::dynamic_pointer_cast<PSTableCell>(table->cellForRow({0, 1}));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->specifier(), sound);
}

}  // namespace
