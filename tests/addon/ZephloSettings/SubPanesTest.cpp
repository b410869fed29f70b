// The whitelist, blacklist, Wi-Fi display and Bluetooth device panes and the history viewer,
// loaded from the built bundle: their rows, keys and defaults, their writes and signals, their
// cells and return key, and the viewer's copy, delete and clear.
#include <gtest/gtest.h>

#include "platform/bluetooth/BluetoothManager.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/preferencesframework/PSTextFieldSpecifier.h"
#include "platform/preferencesframework/PSViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UISwitch.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/HistoryLog.h"
#include "prefrules/SHA1.h"
#include "tests/support/SettingsBundleTest.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class SubPanesTest : public SettingsBundleTest {
 protected:
  void TearDown() override {
    BluetoothManager::sharedInstance().setPairedDevices({});
    SettingsBundleTest::TearDown();
  }
  // Row i as (kind, label, key, default, subtitle or footer).
  struct Row {
    long cell;
    std::string label;
    std::string key;
    Value defaultValue;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
  };
  static std::vector<Row> rowsOf(PSListController& pane) {
    std::vector<Row> out;
    for (const auto& s : *pane.specifiers()) {
      std::string text = s->textProperty("cellSubtitleText");
      if (text.empty()) text = s->textProperty("footerText");
      out.push_back(
          {s->cellType(), s->name(), s->textProperty("key"), s->valueForProperty("default"), text});
    }
    return out;
  }
};

TEST_F(SubPanesTest, EachPaneHasItsRowsKeysAndDefaults) {
  const std::string nopass =
      "On a whitelisted Wi-Fi network, or while a trusted Bluetooth device is connected, the "
      "passcode is skipped when you unlock. Enter the whitelisted networks (SSID) below.";
  std::vector<Row> white = {
      {PSGroupCell, "White List", "", {}, nopass},
      {PSSwitchCell, "Skip Passcode", "useNoPass", Value(true), "Enter passcode automatically"},
      {PSSwitchCell, "Other than Blacklist", "noBlacklist", Value(false),
       "Skip passcode when not Blacklist"},
      {PSLinkCell,
       "Passcode skip by Bluetooth",
       "",
       {},
       "Turn on connect Bluetooth to skip passcode."},
      {PSSwitchCell, "Disable Cellular Data", "disableCell", Value(false),
       "Turn off cellular data when connected to whitelist"},
      {PSSwitchCell, "Notify by whitelist", "notifyWhite", Value(false),
       "The whitelist also notifies you of Wi-Fi changes."},
      {PSGroupCell, "", "", {}, "Exclude notification."},
  };
  for (int i = 1; i <= 5; ++i)
    white.push_back({PSEditTextCell, "SSID", "whiteList" + std::to_string(i), {}, ""});
  std::vector<Row> black = {
      {PSGroupCell, "Black List", "", {}, ""},
      {PSSwitchCell, "Connect only White List", "onlyWhiteList", Value(false),
       "Turn off Wi-Fi except for Whitelists"},
      {PSSwitchCell, "Display Alert", "alert", Value(true), "Show alert when turned off"},
      {PSGroupCell, "", "", {}, "Wi-Fi is turned off automatically."},
  };
  for (int i = 1; i <= 10; ++i)
    black.push_back({PSEditTextCell, "SSID", "blackList" + std::to_string(i), {}, ""});
  const std::vector<Row> wifi = {
      {PSGroupCell, "Wi-Fi Settings", "", {}, ""},
      {PSSwitchCell, "Display Notify", "showNotify", Value(true),
       "Show lable to Settings on Wi-Fi"},
      {PSGroupCell, "", "", {}, "Set Wi-Fi settings details."},
      {PSSwitchCell, "Pull to Refresh", "reflesh", Value(true), "Pull to Refresh Wi-Fi list"},
      {PSSwitchCell, "Show Known Networks", "knowNetworks", Value(true),
       "Known Networks is displayed"},
      {PSSwitchCell, "Disable RSSI limit", "rssiLimit", Value(false),
       "Displays weak RSSI signals Wi-Fi"},
      {PSSwitchCell, "Show MAC Address", "macAddress", Value(false),
       "Display the Mac address in the Wi-Fi list"},
      {PSSwitchCell, "Show Security Type", "security", Value(true), "Show Wi-Fi Security Type"},
      {PSSwitchCell, "Show RSSI strength", "showRSSI", Value(true), "Display RSSI strength (dBm)"},
  };
  const std::pair<const char*, std::vector<Row>> panes[] = {
      {"ZPWhiteController", white}, {"ZPBlackController", black}, {"ZPWifiController", wifi}};
  for (const auto& [name, expected] : panes) {
    auto pane = makeController(name);
    ASSERT_TRUE(pane) << name;
    EXPECT_EQ(rowsOf(*pane), expected) << name;
    EXPECT_EQ(pane->specifiers(), pane->specifiers()) << name << ": built once";
    for (const auto& s : *pane->specifiers()) {
      if (s->cellType() == PSSwitchCell) {
        EXPECT_EQ(s->classProperty("cellClass")->name(), "PSSubtitleSwitchTableCell");
      }
      if (s->cellType() == PSEditTextCell) {
        EXPECT_TRUE(s->isKindOfClass(PSTextFieldSpecifier::class_()));
        EXPECT_EQ(s->properties().size(), 1u) << "a text field row carries its key alone";
        EXPECT_TRUE(pane->valueForSpecifier(s).isNothing()) << "an empty field";
      } else if (!s->textProperty("key").empty()) {
        EXPECT_EQ(pane->valueForSpecifier(s), s->valueForProperty("default")) << s->name();
      }
    }
  }
  auto whitePane = makeController("ZPWhiteController");
  EXPECT_EQ((*whitePane->specifiers())[3]->detailControllerClass()->name(), "ZPBTListController");
}

TEST_F(SubPanesTest, SSIDsAreStoredExactlyAsTypedEachWithItsSignal) {
  auto pane = makeController("ZPBlackController");
  auto row = [&](const char* key) {
    for (const auto& s : *pane->specifiers()) {
      if (s->textProperty("key") == key) return s;
    }
    return std::shared_ptr<PSSpecifier>();
  };
  pane->setValueForSpecifier(Value("  Home Wi-Fi "), row("blackList1"));
  pane->setValueForSpecifier(Value("  Home Wi-Fi "), row("blackList10"));
  pane->setValueForSpecifier(Value(""), row("blackList2"));
  pane->setValueForSpecifier(Value(false), row("alert"));
  EXPECT_EQ(platform::readDictionary(kPreferenceDomainPath),
            (Dictionary{{"alert", Value(false)},
                        {"blackList1", Value("  Home Wi-Fi ")},
                        {"blackList10", Value("  Home Wi-Fi ")},
                        {"blackList2", Value("")}}));
  EXPECT_EQ(signals_->posted(), std::vector<std::string>(4, std::string(kChangeSignal)));
  EXPECT_EQ(pane->valueForSpecifier(row("blackList10")), Value("  Home Wi-Fi "));
}

TEST_F(SubPanesTest, OnlyTextFieldCellsGetAClearButtonAndReturnEndsEditingFirst) {
  for (const char* name : {"ZPWhiteController", "ZPBlackController"}) {
    auto pane = makeController(name);
    auto table = std::dynamic_pointer_cast<UITableView>(pane->view());
    ASSERT_TRUE(table);
    int fields = 0;
    for (long section = 0; section < pane->numberOfSectionsInTableView(*table); ++section) {
      for (long r = 0; r < table->numberOfRows(section); ++r) {
        auto cell = table->cellForRow({section, r});
        auto editable = std::dynamic_pointer_cast<PSEditableTableCell>(cell);
        if (editable) {
          ++fields;
          EXPECT_EQ(editable->textField()->clearButtonMode(), UITextFieldViewModeWhileEditing);
        } else {
          EXPECT_FALSE(cell->accessoryView()) << "other cells are left as made";
        }
      }
    }
    EXPECT_EQ(fields, std::string(name) == "ZPWhiteController" ? 5 : 10);
    EXPECT_TRUE(pane->performSelector("_returnKeyPressed:", nullptr));
    EXPECT_EQ(pane->view()->endEditingCount(), 1) << name;
  }
  auto wifi = makeController("ZPWifiController");
  wifi->performSelector("_returnKeyPressed:", nullptr);
  EXPECT_EQ(wifi->view()->endEditingCount(), 0) << "the Wi-Fi pane keeps the inherited handling";
}

TEST_F(SubPanesTest, ChromeOfTheSubPanes) {
  for (const char* name :
       {"ZPWhiteController", "ZPBlackController", "ZPWifiController", "ZPBTListController"}) {
    auto pane = makeController(name);
    pane->view();
    const bool hasWifi = std::string(name) != "ZPBTListController";
    EXPECT_TRUE(pane->navigationItem().titleView()) << name;
    EXPECT_EQ(pane->navigationItem().rightBarButtonItem() != nullptr, hasWifi) << name;
    EXPECT_EQ(UISwitch::onTintColorInside(pane->objcClass()),
              UIColor::colorWithRed(0.05, 0.13, 0.28, 0.6))
        << name;
    effects_.clear();
    pane->viewWillAppear(true);
    pane->viewDidDisappear(true);
    EXPECT_EQ(windowTints(), (std::vector<UIColor>{lightWindowTint_, lightWindowTint_})) << name;
    signals_->clear();
    if (hasWifi) {
      EXPECT_TRUE(pane->navigationItem().rightBarButtonItem()->tap());
      EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kWifiRequest)});
    }
  }
}

TEST_F(SubPanesTest, BluetoothRowsHashNamesAndShareEntries) {
  const std::string foreign = std::string(40, 'f');
  ASSERT_TRUE(platform::writePropertyList(
      kBluetoothTrustListPath,
      Dictionary{{*SHA1("Kitchen Speaker"), Value(true)}, {foreign, Value(true)}}));
  BluetoothManager::sharedInstance().setPairedDevices(
      {std::make_shared<BluetoothDevice>("Kitchen Speaker"),
       std::make_shared<BluetoothDevice>(std::nullopt),
       std::make_shared<BluetoothDevice>("Café – 東京"),
       std::make_shared<BluetoothDevice>("Kitchen Speaker"),
       std::make_shared<BluetoothDevice>("")});
  auto pane = makeController("ZPBTListController");
  const auto& rows = *pane->specifiers();
  ASSERT_EQ(rows.size(), 4u) << "the unnamed device gets no row";
  EXPECT_EQ(rows[1]->name(), "Café – 東京");
  EXPECT_EQ(rows[1]->textProperty("key"), "Café – 東京");
  EXPECT_EQ(rows[0]->valueForProperty("default"), Value(true));
  EXPECT_EQ(rows[1]->valueForProperty("default"), Value(false));
  EXPECT_EQ(rows[0]->valueForProperty("enabled"), Value(true));
  EXPECT_EQ(rows[0]->cellType(), PSSwitchCell);

  pane->setValueForSpecifier(Value(true), rows[1]);
  pane->setValueForSpecifier(Value(false), rows[2]);  // the second "Kitchen Speaker"
  pane->setValueForSpecifier(Value(true), rows[3]);   // the empty name
  EXPECT_EQ(platform::readDictionary(kBluetoothTrustListPath),
            (Dictionary{{*SHA1("Kitchen Speaker"), Value(false)},
                        {*SHA1("Café – 東京"), Value(true)},
                        {*SHA1(""), Value(true)},
                        {foreign, Value(true)}}));
  EXPECT_EQ(pane->valueForSpecifier(rows[0]), Value(false)) << "both rows share one entry";
  EXPECT_EQ(signals_->posted(), std::vector<std::string>(3, std::string(kBluetoothSignal)));
  EXPECT_FALSE(std::filesystem::exists(platform::devicePath(kPreferenceDomainPath)));
}

TEST_F(SubPanesTest, NoPairedDevicesNoRowsAndNothingWritten) {
  auto pane = makeController("ZPBTListController");
  EXPECT_TRUE(pane->specifiers()->empty());
  EXPECT_FALSE(std::filesystem::exists(platform::devicePath(kBluetoothTrustListPath)));
}

class HistoryViewerTest : public SubPanesTest {
 protected:
  void writeHistory(const Array& lines) {
    ASSERT_TRUE(platform::writePropertyList(
        kHistoryLogPath, Dictionary{{"History", Value(lines)}, {"Version", Value(3)}}));
  }
  std::shared_ptr<UIViewController> openViewer() {
    auto viewer = makeController<UIViewController>("HistoryController");
    EXPECT_TRUE(viewer);
    std::dynamic_pointer_cast<PSViewController>(viewer)->initForContentSize({320, 480});
    viewer->viewWillAppear(true);
    table_ = std::dynamic_pointer_cast<UITableView>(viewer->view());
    viewer_ = viewer;  // the table holds its data source weakly, as on the device
    return viewer;
  }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (long i = 0; i < table_->numberOfRows(0); ++i)
      out.push_back(table_->cellForRow({0, i})->textLabel()->text());
    return out;
  }
  Array stored() {
    auto d = platform::readDictionary(kHistoryLogPath);
    const Value* v = platform::find(d, "History");
    return v && v->isArray() ? v->asArray() : Array{};
  }
  std::shared_ptr<UITableView> table_;
  std::shared_ptr<UIViewController> viewer_;
};

TEST_F(HistoryViewerTest, ShowsTheLinesInStoredOrderInAGroupedTable) {
  writeHistory({Value("first"), Value("second"), Value("third")});
  auto viewer = openViewer();
  ASSERT_TRUE(table_);
  EXPECT_EQ(table_->style(), UITableViewStyleGrouped);
  EXPECT_EQ(table_->frame(), CGRectMake(0, 0, 320, 480));
  EXPECT_EQ(viewer->navigationItem().title(), "Network History");
  EXPECT_EQ(viewer->navigationItem().rightBarButtonItem()->systemItem(),
            UIBarButtonSystemItemTrash);
  EXPECT_EQ(shown(), (std::vector<std::string>{"first", "second", "third"}));
  auto cell = table_->cellForRow({0, 0});
  EXPECT_EQ(cell->style(), UITableViewCellStyleDefault);
  EXPECT_EQ(cell->reuseIdentifier(), "Cell");
  table_->tapRow({0, 1});
  EXPECT_FALSE(table_->indexPathForSelectedRow()) << "a tapped row is deselected at once";
}

TEST_F(HistoryViewerTest, EachAppearanceShowsTheLinesTheServiceAddedMeanwhile) {
  writeHistory({Value("first")});
  auto viewer = openViewer();
  EXPECT_EQ(shown(), (std::vector<std::string>{"first"}));
  // The service logs networks while another pane covers the viewer, twice.
  for (const auto& lines : {Array{Value("first"), Value("second")},
                            Array{Value("first"), Value("second"), Value("third")}}) {
    writeHistory(lines);
    viewer->viewWillDisappear(true);
    viewer->viewDidDisappear(true);
    viewer->viewWillAppear(true);
    EXPECT_EQ(shown().size(), lines.size()) << "the viewer showed what it had loaded before";
  }
  EXPECT_EQ(shown(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(HistoryViewerTest, CopyPutsTheLineOnThePasteboard) {
  writeHistory({Value("a"), Value("  line with  spaces ")});
  openViewer();
  auto* d = table_->delegate();
  EXPECT_TRUE(d->tableViewShouldShowMenuForRowAtIndexPath(*table_, {0, 1}));
  EXPECT_FALSE(d->tableViewCanPerformAction(*table_, "cut:", {0, 1}, nullptr));
  ASSERT_TRUE(d->tableViewCanPerformAction(*table_, "copy:", {0, 1}, nullptr));
  d->tableViewPerformAction(*table_, "copy:", {0, 1}, nullptr);
  EXPECT_EQ(UIPasteboard::generalPasteboard().valueForPasteboardType("public.utf8-plain-text"),
            "  line with  spaces ");
}

TEST_F(HistoryViewerTest, DeleteKeepsTheOtherLinesKeysAndTheServicesNewLines) {
  writeHistory({Value("a"), Value("b"), Value("c")});
  openViewer();
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleInsert,
                                                    {0, 1});
  EXPECT_EQ(stored().size(), 3u) << "only the delete style deletes";
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 1});
  EXPECT_EQ(stored(), (Array{Value("a"), Value("c")}));
  EXPECT_EQ(*platform::find(platform::readDictionary(kHistoryLogPath), "Version"), Value(3));
  EXPECT_EQ(table_->deletedRows().back(),
            (std::pair<NSIndexPath, long>{{0, 1}, UITableViewRowAnimationAutomatic}));
  EXPECT_EQ(shown(), (std::vector<std::string>{"a", "c"}));

  // The service adds lines before and after while the viewer shows a, c.
  writeHistory({Value("new-1"), Value("a"), Value("c"), Value("new-2")});
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 1});
  EXPECT_EQ(stored(), (Array{Value("new-1"), Value("a"), Value("new-2")}));

  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 0});
  EXPECT_EQ(stored(), (Array{Value("new-1"), Value("new-2")}));
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(signals_->posted().empty()) << "the viewer posts nothing";
}

TEST_F(HistoryViewerTest, DeletingTheLastLineLeavesAnEmptyArrayAndAGoneLineWritesNothing) {
  writeHistory({Value("only")});
  openViewer();
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 0});
  EXPECT_TRUE(std::filesystem::exists(platform::devicePath(kHistoryLogPath)));
  EXPECT_EQ(stored(), Array{});

  writeHistory({Value("x"), Value("y")});
  openViewer();
  writeHistory({Value("y")});  // someone else removed "x" meanwhile
  effects_.clear();
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 0});
  EXPECT_EQ(stored(), Array{Value("y")});
  EXPECT_TRUE(effectKinds().empty()) << "nothing written";
  EXPECT_EQ(shown(), std::vector<std::string>{"y"}) << "the viewer shows the file again";
}

TEST_F(HistoryViewerTest, ADeleteThatCannotBeToldForSureChangesNothingAndReloads) {
  writeHistory({Value("X"), Value("Y"), Value("X")});
  openViewer();
  writeHistory({Value("Y"), Value("X")});  // another writer rewrote the log meanwhile
  effects_.clear();
  table_->dataSource()->tableViewCommitEditingStyle(*table_, UITableViewCellEditingStyleDelete,
                                                    {0, 0});
  EXPECT_EQ(stored(), (Array{Value("Y"), Value("X")})) << "either X could be the one chosen";
  EXPECT_TRUE(effectKinds().empty()) << "nothing written";
  EXPECT_EQ(shown(), (std::vector<std::string>{"Y", "X"}));
}

TEST_F(HistoryViewerTest, ClearAsksAndOnlyOkRemovesTheFile) {
  writeHistory({Value("a"), Value("b")});
  auto viewer = openViewer();
  for (const char* answer : {"Cancel", "OK"}) {
    ASSERT_TRUE(viewer->navigationItem().rightBarButtonItem()->tap());
    auto alert = std::dynamic_pointer_cast<UIAlertController>(viewer->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyleAlert);
    EXPECT_EQ(alert->title(), "Clear Network History");
    EXPECT_EQ(alert->message(), "Do you want to delete network history?");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyleDestructive);
    EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyleDefault);
    EXPECT_FALSE(alert->preferredAction());
    auto action = alert->actions()[std::string(answer) == "OK" ? 0 : 1];
    if (action->handler()) action->handler()(action);
    if (std::string(answer) == "Cancel") {
      EXPECT_EQ(shown().size(), 2u);
      EXPECT_TRUE(std::filesystem::exists(platform::devicePath(kHistoryLogPath)));
    } else {
      EXPECT_TRUE(shown().empty());
      EXPECT_FALSE(std::filesystem::exists(platform::devicePath(kHistoryLogPath)));
    }
  }
  EXPECT_TRUE(signals_->posted().empty());
}

TEST(HistoryLineTest, TheDeletedLineIsFoundOnlyWhereItCanBeToldForSure) {
  auto A = [](std::initializer_list<const char*> xs) {
    Array out;
    for (const char* x : xs) out.push_back(Value(x));
    return out;
  };
  struct Case {
    Array shown;
    size_t index;
    Array fresh;
    std::optional<size_t> expected;
  };
  const Case cases[] = {
      {A({"a", "b", "c"}), 1, A({"a", "b", "c"}), 1},
      {A({"a", "b", "c"}), 2, A({"a", "b", "c", "d"}), 2},    // added after
      {A({"a", "b", "c"}), 0, A({"z", "a", "b", "c"}), 1},    // added before
      {A({"x", "x", "y"}), 1, A({"x", "new", "x", "y"}), 2},  // repeats keep their rank
      {A({"x", "y"}), 0, A({"x", "x", "y"}), 0},              // either x: the file ends the same
      {A({"x"}), 0, A({"x", "y", "x"}), std::nullopt},        // a new x after y: which one?
      {A({"x", "y", "x"}), 0, A({"y", "x"}), std::nullopt},   // rewritten: either x is left
      {A({"a", "b"}), 1, A({"b"}), 0},                        // a went: b is the only b
      {A({"a", "b", "c"}), 2, A({"a", "c", "d"}), 1},         // b went, d came
      {A({"a", "b", "b"}), 1, A({"b", "b"}), std::nullopt},   // a went: which b was it?
      {A({"a", "b"}), 1, A({"b", "x", "b"}), std::nullopt},   // a went, a new b came
      {A({"a", "b"}), 0, A({"b"}), std::nullopt},             // this line went
      {A({"a"}), 0, A({}), std::nullopt},
      {A({"a"}), 3, A({"a"}), std::nullopt},  // no such row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locateDeletedLine(c.shown, c.index, c.fresh), c.expected)
        << platform::describe(Value(c.shown)) << " #" << c.index << " in "
        << platform::describe(Value(c.fresh));
    if (c.index >= c.shown.size()) continue;
    // The same search given the list the viewer keeps after the delete, and the deleted line.
    Array remaining = c.shown;
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(c.index));
    EXPECT_EQ(locateDeletedLine(remaining, c.shown[c.index], c.index, c.fresh), c.expected)
        << platform::describe(Value(c.shown)) << " #" << c.index;
  }
}

}  // namespace
}  // namespace zephlo::test
