// The Control Center tile as Control Center loads it: its state, a tap, the glyph's long press
// and the container hook.
#include <gtest/gtest.h>

#include "tests/support/QuickControlsTest.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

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

}  // namespace
}  // namespace zephlo::test
