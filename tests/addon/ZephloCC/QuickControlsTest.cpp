// The Control Center tile, the Flipswitch switch and the Activator listener, loaded from the
// built deliverables as their hosts load them (load-time code included).
#include <gtest/gtest.h>

#include "platform/activator/LAActivator.h"
#include "platform/controlcenter/CCUIContentModuleContainerView.h"
#include "platform/controlcenter/CCUIToggleModule.h"
#include "platform/flipswitch/FSSwitchPanel.h"
#include "platform/foundation/NSData.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/substrate/SubstrateLoader.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "tests/support/SettingsBundleTest.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

class QuickControlsTest : public SettingsBundleTest {
 protected:
  platform::id load(const char* bundlePath) {
    auto bundle = NSBundle::bundleWithPath(bundlePath);
    EXPECT_TRUE(bundle) << bundlePath;
    platform::ObjCClass* cls = bundle ? bundle->principalClass() : nullptr;
    EXPECT_TRUE(cls) << (bundle ? bundle->loadError().describe() : "");
    return cls ? cls->createInstance() : nullptr;
  }
  std::shared_ptr<CCUIToggleModule> tile() {
    return std::dynamic_pointer_cast<CCUIToggleModule>(
        load("/Library/ControlCenter/Bundles/ZephloCC.bundle"));
  }
  FSSwitchDataSource& flipswitch() {
    switch_ = load("/Library/Switches/ZephloSwitch.bundle");
    FSSwitchPanel::sharedPanel().registerDataSource(switch_, "com.tavrin.zephloswitch");
    return *FSSwitchPanel::sharedPanel().dataSourceForSwitchIdentifier("com.tavrin.zephloswitch");
  }
  void writeDomain(const Dictionary& d) {
    ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath, d));
  }
  Dictionary domain() { return platform::readDictionary(kPreferenceDomainPath); }
  std::vector<std::string> urlsOpened() {
    std::vector<std::string> out;
    for (const auto& e : effects_) {
      if (const auto* u = std::get_if<platform::effect::UrlOpened>(&e)) out.push_back(u->url);
    }
    return out;
  }
  int refreshes(const char* kind) {
    return static_cast<int>(std::count_if(effects_.begin(), effects_.end(), [&](const auto& e) {
      return platform::kindOf(e) == kind;
    }));
  }
  platform::id switch_;
};

TEST_F(QuickControlsTest, TileShowsEnabledAndATapWritesTheOppositeOfWhatItShowed) {
  auto t = tile();
  ASSERT_TRUE(t);
  t->setSelected(
      false);  // before any isSelected: the last value read is false, so this turns it on
  EXPECT_EQ(domain(), (Dictionary{{"enabled", Value(true)}}));

  std::filesystem::remove(platform::devicePath(kPreferenceDomainPath));
  EXPECT_TRUE(t->isSelected()) << "no file: selected";
  for (bool argument : {true, false}) {
    const bool shown = t->isSelected();
    signals_->clear();
    effects_.clear();
    t->setSelected(argument);  // the argument is not consulted
    EXPECT_EQ(*platform::find(domain(), "enabled"), Value(!shown));
    EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kChangeSignal)});
    EXPECT_EQ(refreshes("tile-refreshed"), 1);
  }
  writeDomain({{"enabled", Value(false)}, {"other", Value(1)}});
  EXPECT_FALSE(t->isSelected());
  t->setSelected(false);
  EXPECT_EQ(domain(), (Dictionary{{"enabled", Value(true)}, {"other", Value(1)}}));
  EXPECT_EQ(t->selectedColor(), UIColor::colorWithRed(0.0, 0.13, 0.34, 1.0));
}

TEST_F(QuickControlsTest, GlyphInstallsExactlyOneTileRecogniserAndKeepsOthers) {
  auto t = tile();
  auto view = t->contentViewController()->view();
  auto other = std::make_shared<UILongPressGestureRecognizer>();
  view->addGestureRecognizer(other);
  std::shared_ptr<UIImage> glyph;
  for (int i = 0; i < 3; ++i) glyph = t->iconGlyph();
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->name(), "ccIcon");
  ASSERT_EQ(view->gestureRecognizers().size(), 2u);
  EXPECT_EQ(view->gestureRecognizers()[0], other);
  auto mine =
      std::dynamic_pointer_cast<UILongPressGestureRecognizer>(view->gestureRecognizers()[1]);
  ASSERT_TRUE(mine) << "the tile's recogniser is a long press";
  EXPECT_EQ(mine->objcClass().name(), "ZephloCCLongPressGestureRecognizer");
  EXPECT_EQ(mine->action(), "longPress:");
  EXPECT_EQ(mine->target(), t);
  EXPECT_EQ(mine->delegate(), t);
  EXPECT_EQ(mine->minimumPressDuration(), 0.5);
  EXPECT_EQ(mine->numberOfTapsRequired(), 0);
}

TEST_F(QuickControlsTest, LongPressActsOnBeganOnlyAndAsCcBannerSays) {
  auto t = tile();
  t->iconGlyph();
  auto press = t->contentViewController()->view()->gestureRecognizers().back();
  for (long state : {UIGestureRecognizerStateChanged, UIGestureRecognizerStateEnded,
                     UIGestureRecognizerStateCancelled}) {
    press->fire(state);
  }
  EXPECT_TRUE(signals_->posted().empty());
  EXPECT_EQ(refreshes("tile-refreshed"), 0);

  press->fire(UIGestureRecognizerStateBegan);
  EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kBannerRequest)})
      << "no file: a banner";
  EXPECT_EQ(refreshes("tile-refreshed"), 1);

  writeDomain({{"ccBanner", Value(false)}});
  signals_->clear();
  press->fire(UIGestureRecognizerStateBegan);
  EXPECT_TRUE(signals_->posted().empty());
  EXPECT_EQ(urlsOpened(), std::vector<std::string>{"prefs:root=Zephlo%20X"});
  EXPECT_EQ(refreshes("tile-refreshed"), 2) << "refreshed after either branch";
}

TEST_F(QuickControlsTest, ContainerHookAddsOneRecogniserToTheZephloContainerFromIos13On) {
  tile();  // loading the executable installs the hook
  struct Case {
    double version;
    const char* module;
    size_t expected;
  };
  const Case cases[] = {{1665.15, "com.tavrin.zephloxcc", 1},
                        {1751.108, "com.tavrin.zephloxcc", 1},
                        {1665.1, "com.tavrin.zephloxcc", 0},
                        {1751.108, "com.example.other", 0}};
  for (const auto& c : cases) {
    kCFCoreFoundationVersionNumber = c.version;
    auto container = std::make_shared<CCUIContentModuleContainerView>();
    container->setModuleIdentifier(c.module);
    for (int i = 0; i < 5; ++i) container->layoutIfNeeded();
    EXPECT_EQ(container->hostLayoutPasses(), 5) << "the host's own layout runs first, every pass";
    ASSERT_EQ(container->gestureRecognizers().size(), c.expected) << c.version << " " << c.module;
    if (c.expected) {
      auto press = std::dynamic_pointer_cast<UILongPressGestureRecognizer>(
          container->gestureRecognizers()[0]);
      ASSERT_TRUE(press) << "the recogniser is a long press";
      EXPECT_EQ(press->action(), "zephloLongPress:");
      EXPECT_EQ(press->target(), container);
      EXPECT_EQ(press->minimumPressDuration(), 0.5);
      effects_.clear();
      press->fire(UIGestureRecognizerStateBegan);
      EXPECT_EQ(refreshes("tile-refreshed"), 0)
          << "the container's press does not refresh the tile";
    }
  }
  EXPECT_EQ(signals_->posted(), (std::vector<std::string>(2, std::string(kBannerRequest))));
}

TEST_F(QuickControlsTest, SwitchStatesAndWrites) {
  auto& sw = flipswitch();
  EXPECT_EQ(sw.stateForSwitchIdentifier("ignored"), FSSwitchStateOn) << "no file: on";
  struct Case {
    FSSwitchState apply;
    bool writes;
    std::optional<bool> enabled;
  };
  const Case cases[] = {{FSSwitchStateOff, true, false},
                        {FSSwitchStateOn, true, true},
                        {FSSwitchStateIndeterminate, false, true},
                        {7, true, true}};
  for (const auto& c : cases) {
    signals_->clear();
    effects_.clear();
    sw.applyStateForSwitchIdentifier(c.apply, "ignored");
    EXPECT_EQ(!signals_->posted().empty(), c.writes) << c.apply;
    EXPECT_EQ(refreshes("file-written"), c.writes ? 1 : 0) << c.apply;
    EXPECT_EQ(refreshes("switch-refreshed"), c.writes ? 1 : 0) << c.apply;
    EXPECT_EQ(*platform::find(domain(), "enabled"), Value(*c.enabled)) << c.apply;
    EXPECT_EQ(sw.stateForSwitchIdentifier(""), *c.enabled ? FSSwitchStateOn : FSSwitchStateOff);
  }
}

TEST_F(QuickControlsTest, SwitchRefreshesOnAnyChangeSignalAndItsAlternateActionFollowsCcBanner) {
  auto& sw = flipswitch();
  EXPECT_TRUE(platform::darwinNotifyCenter().post(kChangeSignal));  // another writer
  runLoop();
  EXPECT_EQ(refreshes("switch-refreshed"), 1);

  sw.applyAlternateActionForSwitchIdentifier("");
  EXPECT_EQ(signals_->posted().back(), std::string(kBannerRequest));
  writeDomain({{"ccBanner", Value(false)}, {"enabled", Value(true)}});
  signals_->clear();
  sw.applyAlternateActionForSwitchIdentifier("");
  EXPECT_TRUE(signals_->posted().empty());
  EXPECT_EQ(urlsOpened(), std::vector<std::string>{"prefs:root=Zephlo%20X"});
}

TEST_F(QuickControlsTest, ActivatorListenerPostsHandlesAndHasItsIcons) {
  writeDomain({{"enabled", Value(false)}});
  for (const auto& lib : platform::loadSubstrateLibraries("com.apple.springboard")) {
    EXPECT_TRUE(lib.loaded) << lib.path << ": " << lib.error.message();
  }
  auto* listener = LAActivator::sharedInstance().listenerForName("com.tavrin.zephloxactivator");
  ASSERT_TRUE(listener);
  auto& activator = LAActivator::sharedInstance();
  LAEvent event;
  listener->activatorReceiveEvent(activator, event);
  EXPECT_TRUE(event.isHandled());
  EXPECT_EQ(signals_->posted(), std::vector<std::string>{std::string(kBannerRequest)})
      << "even while disabled";

  for (const char* name : {"com.tavrin.zephloxactivator", "anything"}) {
    EXPECT_EQ(listener->activatorRequiresLocalizedTitleForListenerName(activator, name), "Zephlo");
    EXPECT_EQ(listener->activatorRequiresLocalizedDescriptionForListenerName(activator, name),
              "Zephlo show banner");
  }
  const std::string dir = "/Library/PreferenceBundles/ZephloSettings.bundle/";
  const std::pair<double, const char*> scales[] = {
      {1.0, "icon.png"}, {2.0, "icon@2x.png"}, {3.0, "icon@3x.png"}, {1.5, "icon@3x.png"}};
  for (const auto& [scale, file] : scales) {
    double s = scale;
    auto bytes = listener->activatorRequiresSmallIconDataForListenerNameScale(activator, "x", &s);
    ASSERT_TRUE(bytes) << scale;
    EXPECT_EQ(*bytes, *NSData::dataWithContentsOfFile(dir + file)) << scale;
    EXPECT_EQ(s, scale) << "the scale is left unchanged";
  }
}

}  // namespace
}  // namespace zephlo::test
