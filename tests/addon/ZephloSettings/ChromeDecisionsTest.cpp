// The panes' plain decisions: accent colours, the disappear rule, the button cell's colours and
// the link chooser's actions, addresses and popover anchor.
#include <gtest/gtest.h>

#include "ZephloSettings/ChromeDecisions.h"
#include "ZephloSettings/MakerLinkChooser.h"

namespace zephlo::settings {
namespace {

TEST(ChromeDecisionsTest, AccentFollowsTheStyleWithTheAlphaOfItsUse) {
  struct Case {
    long style;
    UIColor rgb;
  };
  const Case cases[] = {{0, {0.05, 0.13, 0.28, 1}},
                        {1, {0.05, 0.13, 0.28, 1}},
                        {2, {0.75, 0.82, 0.93, 1}},
                        {3, {0.05, 0.13, 0.28, 1}}};
  for (const auto& c : cases) {
    for (double alpha : {kSwitchOnTintAlpha, kWindowTintAlpha, kHeaderTitleAlpha}) {
      const UIColor got = accentColor(c.style, alpha);
      EXPECT_EQ(got, UIColor::colorWithRed(c.rgb.red, c.rgb.green, c.rgb.blue, alpha))
          << "style " << c.style << " alpha " << alpha;
    }
  }
  EXPECT_EQ(kSwitchOnTintAlpha, 0.6);
  EXPECT_EQ(kWindowTintAlpha, 0.85);
}

TEST(ChromeDecisionsTest, DisappearRuleTintsOnlyInsideTheSettingsBundle) {
  struct Case {
    const char* path;
    bool supportsTint;
    DisappearAction expected;
  };
  const Case cases[] = {
      {"/Library/PreferenceBundles/ZephloSettings.bundle", true, DisappearAction::Tint},
      {"/Library/PreferenceBundles/ZephloSettings.bundle", false, DisappearAction::Nothing},
      {"/Library/PreferenceBundles/Other.bundle", true, DisappearAction::Clear},
      {"/Library/PreferenceBundles/ZephloSettings.bundle/", true, DisappearAction::Clear},
      {"", true, DisappearAction::Clear},  // no bundle or no path
      {"", false, DisappearAction::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disappearAction(c.path, c.supportsTint), c.expected)
        << c.path << " " << c.supportsTint;
  }
}

TEST(ChromeDecisionsTest, ButtonCellColoursFollowTheStyle) {
  EXPECT_EQ(buttonCellColors(2).text, UIColor::colorWithRed(1, 1, 1, 1));
  EXPECT_EQ(buttonCellColors(2).detail, UIColor::colorWithRed(1, 1, 1, 0.6));
  for (long style : {0L, 1L}) {
    EXPECT_EQ(buttonCellColors(style).text, UIColor::colorWithRed(0, 0, 0, 1));
    EXPECT_EQ(buttonCellColors(style).detail, UIColor::colorWithRed(0, 0, 0, 0.6));
  }
}

TEST(MakerLinkChooserTest, ActionsDependOnTheAppsAndTheDevice) {
  using A = ChooserAction;
  struct Case {
    bool tweetbot, twitter, tablet;
    std::vector<ChooserAction> expected;
  };
  const Case cases[] = {
      {true, true, false, {A::Tweetbot, A::Twitter, A::Browser, A::Cancel}},
      {false, false, false, {A::Browser, A::Cancel}},
      {false, true, false, {A::Twitter, A::Browser, A::Cancel}},
      {true, true, true, {A::Tweetbot, A::Twitter, A::Browser}},
      {false, false, true, {A::Browser}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooserActions(c.tweetbot, c.twitter, c.tablet), c.expected)
        << c.tweetbot << c.twitter << c.tablet;
  }
}

TEST(MakerLinkChooserTest, AddressesAndPopoverAnchor) {
  EXPECT_EQ(tweetbotAddress(), "tweetbot:///user_profile/tavrin");
  EXPECT_EQ(twitterAddress(), "twitter://user?screen_name=tavrin");
  EXPECT_EQ(webProfileAddress("social.example"), "https://social.example/tavrin");
  EXPECT_EQ(popoverAnchor(CGRectMake(0, 0, 768, 1024)), CGRectMake(324, 974, 120, 50));
  EXPECT_EQ(popoverAnchor(CGRectMake(10, 20, 300, 400)), CGRectMake(100, 350, 120, 50));
}

}  // namespace
}  // namespace zephlo::settings
