// The root settings pane, loaded from the built bundle as the Settings app loads it: its rows
// and their gate, its values and writes, its rebuilds, its buttons, its chrome and header, the
// button cell and the link chooser.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/CoreFoundationVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/notify/RecordingNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/preferencesframework/PSListController.h"
#include "platform/safari/SFSafariViewController.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UISwitch.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/PaneRules.h"
#include "tests/support/SettingsBundleTest.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Value;

class RootPaneTest : public SettingsBundleTest {};

TEST_F(RootPaneTest, RowsFollowThePlatformVersionGate) {
  struct Case {
    double version;
    size_t rows;
    const char* ccBannerLabel;
    const char* oneTapLabel;
    bool slider;
  };
  const Case cases[] = {
      {1443.0, 27, "Show banner with CC long press", "Swipe Down Clear NC", true},
      {1751.108, 27, "Show banner with CC long press", "Swipe Down Clear NC", true},
      {1442.99, 26, "Show banner with FS long press", "One Tap Clear NC", false},
      {1348.0, 26, "Show banner with FS long press", "One Tap Clear NC", false},
  };
  for (const auto& c : cases) {
    kCFCoreFoundationVersionNumber = c.version;
    auto pane = makePane();
    ASSERT_TRUE(pane);
    const auto& rows = *pane->specifiers();
    EXPECT_EQ(rows.size(), c.rows) << c.version;
    EXPECT_EQ(keyed(*pane, "ccBanner")->name(), c.ccBannerLabel) << c.version;
    EXPECT_EQ(keyed(*pane, "oneTapNC")->name(), c.oneTapLabel) << c.version;
    EXPECT_EQ(keyed(*pane, "scrollSize") != nullptr, c.slider) << c.version;
    auto option = row(*pane, "Option");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->textProperty("footerText"),
              c.slider ? "Scroll Size sets how far you swipe down in the Notification Center to "
                         "clear your notifications."
                       : "")
        << c.version;
  }
}

TEST_F(RootPaneTest, RowsCarryTheirKindsKeysDefaultsAndProperties) {
  auto pane = makePane();
  const auto& rows = *pane->specifiers();
  ASSERT_EQ(rows.size(), 27u);
  EXPECT_EQ(rows[0]->cellType(), PSGroupCell);
  EXPECT_EQ(rows[0]->name(), "Settings");
  EXPECT_EQ(rows[1]->textProperty("key"), "enabled");
  EXPECT_EQ(rows[1]->cellType(), PSSwitchCell);
  EXPECT_EQ(rows[1]->classProperty("cellClass")->name(), "PSSubtitleSwitchTableCell");
  EXPECT_EQ(rows[1]->textProperty("cellSubtitleText"), "No respring required");
  EXPECT_EQ(rows[1]->getter(), "readPreferenceValue:");
  EXPECT_EQ(rows[1]->setter(), "setPreferenceValue:specifier:");
  EXPECT_EQ(rows[1]->identifier(), "enabled");

  auto choice = keyed(*pane, "bannerAction");
  EXPECT_EQ(choice->cellType(), PSSegmentCell);
  EXPECT_EQ(choice->values(), (std::vector<Value>{Value(0), Value(1)}));
  EXPECT_EQ(choice->titles(), (std::vector<std::string>{"Open WiFi", "Open Zephlo"}));
  EXPECT_EQ(choice->valueForProperty("alignment"), Value(3));

  auto slider = keyed(*pane, "scrollSize");
  EXPECT_EQ(slider->cellType(), PSSliderCell);
  EXPECT_EQ(slider->name(), "Scroll Size");
  EXPECT_EQ(slider->valueForProperty("min"), Value(100.0));
  EXPECT_EQ(slider->valueForProperty("max"), Value(600.0));
  EXPECT_EQ(slider->valueForProperty("segmentCount"), Value(5));

  auto test = row(*pane, "Test the notification");
  EXPECT_EQ(test->cellType(), PSTableCell::cellTypeFromString("PSButtonCell"));
  EXPECT_EQ(test->buttonAction(), "testBanner");
  EXPECT_EQ(test->classProperty("cellClass")->name(), "CustomButtonCell");
  EXPECT_EQ(row(*pane, "Reset Settings")->textProperty("subtitle"), "Logs are not deleted.");
  auto follow = row(*pane, "Follow on Twitter");
  EXPECT_EQ(follow->buttonAction(), "openTwitter:");
  EXPECT_EQ(follow->textProperty("subtitle"), "@tavrin");
  ASSERT_NE(follow->objectProperty<UIImage>("iconImage"), nullptr) << "tavrinIcon.png";
  EXPECT_EQ(follow->objectProperty<UIImage>("iconImage")->path(),
            std::string(kBundlePath) + "/tavrinIcon.png");
  EXPECT_EQ(row(*pane, "Support")->textProperty("footerText"),
            "© 2026 Orvessa. All rights reserved.");
}

// The root pane's layout as the contract lays it out, row by row and in order; below platform
// version 1443.0 the slider goes and two labels change.
TEST_F(RootPaneTest, RowsAreTheContractsLayoutInOrder) {
  struct Row {
    long kind;
    const char* label;
    const char* key;
  };
  const long button = PSTableCell::cellTypeFromString("PSButtonCell");
  const std::vector<Row> modern = {
      {PSGroupCell, "Settings", ""},
      {PSSwitchCell, "Enabled", "enabled"},
      {PSGroupCell, "", ""},
      {PSSwitchCell, "Banner Sound & Vibrate", "sound"},
      {PSSwitchCell, "SSID Copy", "ssidCopy"},
      {PSGroupCell, "", ""},
      {PSSwitchCell, "SSID Log Save", "wifiLog"},
      {PSLinkCell, "Network History", ""},
      {PSGroupCell, "Banner Action", ""},
      {PSSwitchCell, "Works without WiFi connect", "useNoWifi"},
      {PSSwitchCell, "Show banner with CC long press", "ccBanner"},
      {PSSegmentCell, "", "bannerAction"},
      {PSGroupCell, "White List", ""},
      {PSLinkCell, "White List Settings", ""},
      {PSGroupCell, "Black List", ""},
      {PSLinkCell, "Black List Settings", ""},
      {PSGroupCell, "Option", ""},
      {PSSwitchCell, "Swipe Down Clear NC", "oneTapNC"},
      {PSSliderCell, "Scroll Size", "scrollSize"},
      {PSGroupCell, "", ""},
      {button, "Test the notification", ""},
      {PSGroupCell, "", ""},
      {PSLinkCell, "Wi-Fi Settings", ""},
      {PSGroupCell, "", ""},
      {button, "Reset Settings", ""},
      {PSGroupCell, "Support", ""},
      {button, "Follow on Twitter", ""},
  };
  std::vector<Row> legacy = modern;
  legacy.erase(legacy.begin() + 18);  // the slider
  legacy[10].label = "Show banner with FS long press";
  legacy[17].label = "One Tap Clear NC";
  for (const auto& [version, expected] : {std::pair{1751.108, modern}, std::pair{1348.0, legacy}}) {
    SCOPED_TRACE(version);
    kCFCoreFoundationVersionNumber = version;
    auto pane = makePane();
    const auto& rows = *pane->specifiers();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i + 1));
      EXPECT_EQ(rows[i]->cellType(), expected[i].kind);
      EXPECT_EQ(rows[i]->name(), expected[i].label);
      EXPECT_EQ(rows[i]->textProperty("key"), expected[i].key);
    }
  }
  kCFCoreFoundationVersionNumber = 1751.108;
  auto slider = keyed(*makePane(), "scrollSize");
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->valueForProperty("isSegmented"), Value(true));
  EXPECT_EQ(slider->valueForProperty("showValue"), Value(true));
  EXPECT_EQ(slider->valueForProperty("default"), Value(300.0));
}

TEST_F(RootPaneTest, AnEmptyDomainShowsTheDefaults) {
  auto pane = makePane();
  for (const auto& s : *pane->specifiers()) {
    if (s->getter().empty()) continue;
    auto declared = preferenceKeyNamed(s->textProperty("key"));
    ASSERT_TRUE(declared) << s->textProperty("key");
    EXPECT_EQ(pane->valueForSpecifier(s), declared->defaultValue()) << declared->name;
  }
  EXPECT_EQ(pane->valueForSpecifier(keyed(*pane, "bannerAction")), Value(0));
  EXPECT_EQ(pane->valueForSpecifier(keyed(*pane, "scrollSize")), Value(300.0));
}

TEST_F(RootPaneTest, RowsAreBuiltOnceAndAnewAfterAChangeSignal) {
  auto pane = makePane();
  auto first = pane->specifiers();
  EXPECT_EQ(pane->specifiers(), first) << "asked twice: the same list";
  EXPECT_TRUE(platform::darwinNotifyCenter().post(kChangeSignal));
  runLoop();
  EXPECT_NE(pane->specifiers(), first) << "rebuilt after the change signal";
}

TEST_F(RootPaneTest, FlippingEnabledWritesPostsAndRebuildsWhenTheSignalComesBack) {
  auto pane = makePane();
  auto before = pane->specifiers();
  pane->setValueForSpecifier(Value(false), keyed(*pane, "enabled"));
  EXPECT_EQ(platform::readDictionary(kPreferenceDomainPath),
            (platform::Dictionary{{"enabled", Value(false)}}));
  EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kChangeSignal)});
  EXPECT_EQ(pane->specifiers(), before) << "not before the signal is delivered";
  runLoop();
  auto after = pane->specifiers();
  EXPECT_NE(after, before);
  EXPECT_EQ(pane->valueForSpecifier(keyed(*pane, "enabled")), Value(false));
}

TEST_F(RootPaneTest, ChoiceAndSliderStoreTheirValuesUnderTheirKeysWhateverTheLabel) {
  kCFCoreFoundationVersionNumber = 1400;
  auto pane = makePane();
  pane->setValueForSpecifier(Value(false), row(*pane, "Show banner with FS long press"));
  pane->setValueForSpecifier(Value(false), row(*pane, "One Tap Clear NC"));
  pane->setValueForSpecifier(Value(1), keyed(*pane, "bannerAction"));
  EXPECT_EQ(
      platform::readDictionary(kPreferenceDomainPath),
      (platform::Dictionary{
          {"bannerAction", Value(1)}, {"ccBanner", Value(false)}, {"oneTapNC", Value(false)}}));
}

TEST_F(RootPaneTest, TestBannerPostsTheBannerRequestEvenWhileDisabled) {
  ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath,
                                          platform::Dictionary{{"enabled", Value(false)}}));
  auto pane = makePane();
  EXPECT_TRUE(pane->performButtonAction(row(*pane, "Test the notification")));
  EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kBannerRequest)});
}

TEST_F(RootPaneTest, ResetAsksFirstThenRemovesBothFilesAndPostsOnce) {
  ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath,
                                          platform::Dictionary{{"enabled", Value(false)}}));
  ASSERT_TRUE(platform::writePropertyList(kBluetoothTrustListPath,
                                          platform::Dictionary{{"ab", Value(true)}}));
  ASSERT_TRUE(platform::writePropertyList(
      kHistoryLogPath, platform::Dictionary{{"History", Value(platform::Array{Value("x")})}}));
  auto pane = makePane();
  auto reset = row(*pane, "Reset Settings");

  for (const char* answer : {"Cancel", "OK"}) {
    signals_->clear();
    ASSERT_TRUE(pane->performButtonAction(reset));
    auto alert = std::dynamic_pointer_cast<UIAlertController>(pane->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->preferredStyle(), UIAlertControllerStyleAlert);
    EXPECT_EQ(alert->title(), "Reset Settings");
    EXPECT_EQ(alert->message(), "Reset Settings?");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), UIAlertActionStyleDestructive);
    EXPECT_EQ(alert->actions()[1]->title(), "Cancel");
    EXPECT_EQ(alert->actions()[1]->style(), UIAlertActionStyleDefault);
    EXPECT_EQ(alert->preferredAction(), alert->actions()[1]);
    EXPECT_TRUE(signals_->posted().empty()) << "nothing before the answer";

    auto before = pane->specifiers();
    auto action = alert->actions()[std::string(answer) == "OK" ? 0 : 1];
    if (action->handler()) action->handler()(action);
    if (std::string(answer) == "Cancel") {
      EXPECT_TRUE(signals_->posted().empty());
      EXPECT_TRUE(std::filesystem::exists(platform::devicePath(kPreferenceDomainPath)));
      EXPECT_EQ(pane->specifiers(), before);
    } else {
      EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kChangeSignal)});
      EXPECT_FALSE(std::filesystem::exists(platform::devicePath(kPreferenceDomainPath)));
      EXPECT_FALSE(std::filesystem::exists(platform::devicePath(kBluetoothTrustListPath)));
      EXPECT_TRUE(std::filesystem::exists(platform::devicePath(kHistoryLogPath)));
      EXPECT_NE(pane->specifiers(), before) << "rebuilt";
      EXPECT_EQ(pane->valueForSpecifier(keyed(*pane, "enabled")), Value(true));
    }
  }
}

TEST_F(RootPaneTest, WindowIsTintedAtLoadOnAppearAndHalfASecondLater) {
  auto pane = makePane();
  pane->view();  // loadView, viewDidLoad
  pane->viewWillAppear(true);
  EXPECT_EQ(windowTints(), (std::vector<UIColor>{lightWindowTint_, lightWindowTint_}));
  UITraitCollection::setCurrentUserInterfaceStyle(UIUserInterfaceStyleDark);
  clock_->advance(499ms);
  runLoop();
  EXPECT_EQ(windowTints().size(), 2u);
  clock_->advance(1ms);
  runLoop();
  EXPECT_EQ(windowTints().back(), darkWindowTint_) << "the style when the delayed step runs";
  EXPECT_EQ(UISwitch::onTintColorInside(pane->objcClass()),
            UIColor::colorWithRed(0.05, 0.13, 0.28, 0.6))
      << "the switches keep the tint chosen at load";
}

TEST_F(RootPaneTest, WindowStepsFindTheKeyWindowElseTheFirstElseNothing) {
  auto pane = makePane();
  UIApplication::sharedApplication().removeAllWindows();
  auto first = UIView::make<UIWindow>();
  auto second = UIView::make<UIWindow>();
  UIApplication::sharedApplication().addWindow(first, false);
  UIApplication::sharedApplication().addWindow(second, false);
  pane->view();
  EXPECT_EQ(first->tintColor(), lightWindowTint_) << "no key window: the first window";
  EXPECT_FALSE(second->tintColor());
  pane->_unloadBundleControllers();
  EXPECT_EQ(first->tintColor(), lightWindowTint_) << "unload clears the key window only";

  UIApplication::sharedApplication().removeAllWindows();
  effects_.clear();
  pane->viewWillAppear(true);
  pane->viewDidDisappear(true);
  pane->_unloadBundleControllers();
  EXPECT_TRUE(windowTints().empty()) << "no window at all: nothing happens";

  auto plain = UIView::make<UIWindow>();
  plain->setSupportsTintColor(false);
  UIApplication::sharedApplication().addWindow(plain, true);
  pane->viewWillAppear(true);
  pane->viewDidDisappear(true);
  pane->_unloadBundleControllers();
  EXPECT_TRUE(windowTints().empty()) << "a window without tint support keeps its tint";
}

TEST_F(RootPaneTest, DisappearKeepsTheAccentInsideTheBundleAndUnloadClearsIt) {
  auto pane = makePane();
  pane->view();
  pane->viewWillAppear(true);
  pane->viewDidDisappear(true);
  EXPECT_EQ(window_->tintColor(), lightWindowTint_);
  pane->_unloadBundleControllers();
  EXPECT_FALSE(window_->tintColor()) << "cleared";

  // A pane whose bundle is not the settings bundle clears the tint when it disappears.
  pane->setBundle(NSBundle::bundleWithPath("/Library"));
  window_->setTintColor(lightWindowTint_);
  pane->viewDidDisappear(true);
  EXPECT_FALSE(window_->tintColor());
}

TEST_F(RootPaneTest, HeaderLogoAndWifiButton) {
  UITraitCollection::setCurrentUserInterfaceStyle(UIUserInterfaceStyleDark);
  auto pane = makePane();
  auto table = pane->table();
  ASSERT_FALSE(table);
  pane->view();
  table = pane->table();
  ASSERT_TRUE(table);
  ASSERT_FALSE(table->subviews().empty());
  auto header = table->subviews().front();
  EXPECT_EQ(header->frame(), CGRectMake(0, -160, pane->view()->frame().size.width, 160));
  EXPECT_EQ(header->autoresizingMask(), UIViewAutoresizingFlexibleWidth);
  ASSERT_EQ(header->subviews().size(), 2u);
  auto title = std::dynamic_pointer_cast<UILabel>(header->subviews()[0]);
  auto byline = std::dynamic_pointer_cast<UILabel>(header->subviews()[1]);
  EXPECT_EQ(title->text(), "Zephlo X");
  EXPECT_EQ(title->font(), UIFont::fontWithName("HelveticaNeue-Thin", 40));
  EXPECT_EQ(title->textColor(), UIColor::colorWithRed(0.75, 0.82, 0.93, 0.55));
  EXPECT_FALSE(title->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(byline->text(), "by Orvessa");
  EXPECT_EQ(byline->font(), UIFont::fontWithName("HelveticaNeue-Light", 15));
  EXPECT_EQ(byline->textColor(), UIColor::grayColor());
  std::vector<std::pair<long, double>> constraints;
  for (const auto& c : header->constraints())
    constraints.emplace_back(c.firstAttribute, c.constant);
  EXPECT_EQ(constraints, (std::vector<std::pair<long, double>>{{NSLayoutAttributeCenterX, 0},
                                                               {NSLayoutAttributeCenterY, 30},
                                                               {NSLayoutAttributeCenterX, 0},
                                                               {NSLayoutAttributeCenterY, 60}}));
  EXPECT_EQ(table->contentInset(), UIEdgeInsetsMake(96, 0, 0, 0));
  EXPECT_EQ(table->contentOffset(), (CGPoint{0, -96}));

  auto logo = std::dynamic_pointer_cast<UIImageView>(pane->navigationItem().titleView());
  ASSERT_TRUE(logo && logo->image());
  EXPECT_EQ(logo->image()->name(), "OrvessaLogo");
  EXPECT_TRUE(pane->navigationItem().title().empty());

  auto wifi = pane->navigationItem().rightBarButtonItem();
  ASSERT_TRUE(wifi);
  EXPECT_EQ(wifi->title(), "Wi-Fi");
  EXPECT_EQ(wifi->style(), UIBarButtonItemStylePlain);
  EXPECT_TRUE(wifi->tap());
  EXPECT_TRUE(wifi->tap());
  EXPECT_EQ(signals_->posted(),
            (std::vector<std::string>{std::string(kWifiRequest), std::string(kWifiRequest)}));
}

TEST_F(RootPaneTest, ButtonCellsShowTheSubtitleAndTheMakersImage) {
  auto pane = makePane();
  struct Case {
    const char* label;
    const char* subtitle;
    bool image;
  };
  auto follow = row(*pane, "Follow on Twitter");
  const Case cases[] = {
      {"Test the notification", "Shows the Wi-Fi banner now, so you can see how it looks.", false},
      {"Reset Settings", "Logs are not deleted.", false},
      {"Follow on Twitter", "@tavrin", true},
  };
  for (const auto& c : cases) {
    auto cell = pane->cellForSpecifier(row(*pane, c.label));
    ASSERT_TRUE(cell) << c.label;
    EXPECT_EQ(cell->objcClass().name(), "CustomButtonCell");
    EXPECT_EQ(cell->style(), UITableViewCellStyleSubtitle) << c.label;
    EXPECT_EQ(cell->textLabel()->text(), c.label);
    EXPECT_EQ(cell->detailTextLabel()->text(), c.subtitle);
    auto accessory = std::dynamic_pointer_cast<UIImageView>(cell->accessoryView());
    EXPECT_EQ(accessory && accessory->image() && accessory->image()->name() == "twitter", c.image)
        << c.label;
  }
  // A subtitle that is not exactly "@tavrin", or none at all: no image, an empty second line.
  for (const char* subtitle : {"@Tavrin", "@tavri", ""}) {
    auto s =
        PSSpecifier::preferenceSpecifierNamed("X", pane, "", "", nullptr, PSButtonCell, nullptr);
    s->setProperty(follow->classProperty("cellClass"), "cellClass");
    if (*subtitle) s->setProperty(Value(subtitle), "subtitle");
    auto cell = pane->cellForSpecifier(s);
    EXPECT_EQ(cell->detailTextLabel()->text(), subtitle);
    EXPECT_FALSE(cell->accessoryView()) << subtitle;
  }
  // Colours follow the style at every layout.
  auto cell = pane->cellForSpecifier(follow);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->textLabel()->textColor(), UIColor::colorWithRed(0, 0, 0, 1));
  UITraitCollection::setCurrentUserInterfaceStyle(UIUserInterfaceStyleDark);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->textLabel()->textColor(), UIColor::colorWithRed(1, 1, 1, 1));
  EXPECT_EQ(cell->detailTextLabel()->textColor(), UIColor::colorWithRed(1, 1, 1, 0.6));
}

TEST_F(RootPaneTest, LinkChooserOpensTheAppsOrTheBrowserLater) {
  UIApplication::sharedApplication().setInstalledURLSchemes({"tweetbot", "twitter"});
  auto pane = makePane();
  pane->view();
  auto follow = row(*pane, "Follow on Twitter");
  ASSERT_TRUE(pane->performButtonAction(follow));
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(pane->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preferredStyle(), UIAlertControllerStyleActionSheet);
  EXPECT_EQ(sheet->title(), "Follow on tavrin");
  std::vector<std::string> titles;
  for (const auto& a : sheet->actions()) {
    titles.push_back(a->title());
    EXPECT_EQ(a->style(), UIAlertActionStyleDefault);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Open in Tweetbot", "Open in Twitter",
                                              "Open in Browser", "Cancel"}));
  EXPECT_FALSE(sheet->popover()) << "no popover on a phone";

  effects_.clear();
  sheet->actions()[0]->handler()(sheet->actions()[0]);
  sheet->actions()[1]->handler()(sheet->actions()[1]);
  std::vector<std::string> urls;
  for (const auto& e : effects_) {
    if (const auto* u = std::get_if<platform::effect::UrlOpened>(&e)) urls.push_back(u->url);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"tweetbot:///user_profile/tavrin",
                                            "twitter://user?screen_name=tavrin"}));

  sheet->actions()[2]->handler()(sheet->actions()[2]);
  clock_->advance(799ms);
  runLoop();
  EXPECT_EQ(pane->presentedViewController(), sheet) << "not yet";
  clock_->advance(1ms);
  runLoop();
  auto browser = std::dynamic_pointer_cast<SFSafariViewController>(pane->presentedViewController());
  ASSERT_TRUE(browser);
  EXPECT_EQ(browser->url().absoluteString, "https://twitter.com/tavrin");
  EXPECT_FALSE(browser->entersReaderIfAvailable());
}

TEST_F(RootPaneTest, LinkChooserOnATabletIsAPopoverWithoutCancel) {
  UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
  auto pane = makePane();
  pane->view()->setFrame(CGRectMake(0, 0, 768, 1024));
  pane->performButtonAction(row(*pane, "Follow on Twitter"));
  auto sheet = std::dynamic_pointer_cast<UIAlertController>(pane->presentedViewController());
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->actions().size(), 1u);
  EXPECT_EQ(sheet->actions()[0]->title(), "Open in Browser");
  ASSERT_TRUE(sheet->popover());
  EXPECT_EQ(sheet->popover()->sourceView(), pane->view());
  EXPECT_EQ(sheet->popover()->sourceRect(), CGRectMake(324, 974, 120, 50));
  EXPECT_EQ(sheet->popover()->permittedArrowDirections(), 0u);
}

TEST_F(RootPaneTest, ReturnKeyEndsEditingInTheWholeView) {
  auto pane = makePane();
  auto view = pane->view();
  pane->performSelector("_returnKeyPressed:", nullptr);
  EXPECT_EQ(view->endEditingCount(), 1);
}

}  // namespace
}  // namespace zephlo::test
