// Colours the panes set: the switches' on-tint through the appearance proxy of a containing
// class, and a window's tint, which a window may not support.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/Effects.h"
#include "platform/uikit/UISwitch.h"
#include "platform/uikit/UIWindow.h"

namespace {

class OuterPane : public NSObject {
  PLATFORM_OBJC_CLASS(OuterPane)
};
class InnerPane : public OuterPane {
  PLATFORM_OBJC_CLASS(InnerPane)
};
class DeepPane : public InnerPane {
  PLATFORM_OBJC_CLASS(DeepPane)
};
class OtherPane : public NSObject {
  PLATFORM_OBJC_CLASS(OtherPane)
};

}  // namespace

PLATFORM_OBJC_IMPLEMENT(OuterPane, NSObject, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(InnerPane, OuterPane, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(DeepPane, InnerPane, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(OtherPane, NSObject, [](platform::ObjCClass&) {})

namespace {

const UIColor kOuter = UIColor::colorWithRed(0.05, 0.13, 0.28, 0.6);
const UIColor kInner = UIColor::colorWithRed(0.75, 0.82, 0.93, 0.6);

TEST(SwitchAppearanceTest, ASwitchTakesTheTintOfItsContainersClassOrTheNearestSuperclass) {
  // The same proxy for the same containers, so a later tint replaces an earlier one.
  auto& outer = UISwitch::appearanceWhenContainedInInstancesOfClasses({&OuterPane::class_()});
  EXPECT_EQ(&outer, &UISwitch::appearanceWhenContainedInInstancesOfClasses({&OuterPane::class_()}));
  outer.setOnTintColor(UIColor::whiteColor());
  outer.setOnTintColor(kOuter);
  // A proxy asked for but never tinted does not hide its superclass's tint.
  UISwitch::appearanceWhenContainedInInstancesOfClasses({&InnerPane::class_()});

  struct Case {
    const platform::ObjCClass* container;
    std::optional<UIColor> before, after;  // before and after InnerPane's own tint
  };
  const std::vector<Case> cases = {
      {&OuterPane::class_(), kOuter, kOuter},
      {&InnerPane::class_(), kOuter, kInner},
      {&DeepPane::class_(), kOuter, kInner},
      {&OtherPane::class_(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UISwitch::onTintColorInside(*c.container), c.before) << c.container->name();
  }
  UISwitch::appearanceWhenContainedInInstancesOfClasses({&InnerPane::class_()})
      .setOnTintColor(kInner);
  for (const auto& c : cases) {
    EXPECT_EQ(UISwitch::onTintColorInside(*c.container), c.after) << c.container->name();
  }
}

TEST(WindowTintTest, AWindowAnswersTintColorOnlyWhenItSupportsOneAndReportsEachChange) {
  std::vector<platform::Effect> effects;
  auto previous = platform::setEffectSink([&](const platform::Effect& e) { effects.push_back(e); });

  auto window = UIView::make<UIWindow>();
  EXPECT_TRUE(window->respondsToSelector("tintColor"));
  EXPECT_TRUE(window->respondsToSelector("setTintColor:"));
  EXPECT_TRUE(window->respondsToSelector("layoutSubviews")) << "a view's own selectors stay";
  window->setSupportsTintColor(false);
  EXPECT_FALSE(window->respondsToSelector("tintColor"));
  EXPECT_FALSE(window->respondsToSelector("setTintColor:"));
  EXPECT_TRUE(window->respondsToSelector("layoutSubviews"));

  window->setTintColor(kOuter);
  EXPECT_EQ(window->tintColor(), kOuter);
  window->setTintColor(std::nullopt);
  EXPECT_EQ(window->tintColor(), std::nullopt);
  platform::setEffectSink(previous);

  ASSERT_EQ(effects.size(), 2u);
  const auto* tinted = std::get_if<platform::effect::WindowTinted>(&effects[0]);
  const auto* cleared = std::get_if<platform::effect::WindowTinted>(&effects[1]);
  ASSERT_TRUE(tinted && cleared);
  EXPECT_EQ(tinted->color,
            (std::array<double, 4>{kOuter.red, kOuter.green, kOuter.blue, kOuter.alpha}));
  EXPECT_FALSE(cleared->color) << "cleared";
}

}  // namespace
