// The Activator listener as Activator loads it: the signal it posts, the event handled, its
// titles and icons.
#include <gtest/gtest.h>

#include "tests/support/QuickControlsTest.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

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
