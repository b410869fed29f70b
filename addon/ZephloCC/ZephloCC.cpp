#include "ZephloCC/ZephloCC.h"

#include <algorithm>

#include "ZephloCC/ZephloCCLongPressGestureRecognizer.h"
#include "deeplink/SettingsURL.h"
#include "platform/controlcenter/CCUIContentModuleContainerView.h"
#include "platform/foundation/CoreFoundationVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/substrate/Substrate.h"
#include "platform/uikit/UIApplication.h"
#include "prefrules/Signals.h"
#include "prefrules/Toggles.h"

using namespace zephlo;

PLATFORM_OBJC_IMPLEMENT(ZephloCC, CCUIToggleModule, [](platform::ObjCClass& c) {
  c.addMethod("longPress:", platform::methodOf(&ZephloCC::longPress), "v@:@");
})

bool lastReadEnabled = false;

namespace {

constexpr double kContainerHookVersion = 1665.15;  // iOS 13.0
constexpr double kPressDuration = 0.5;
constexpr const char* kContainerAction = "zephloLongPress:";

// The decision of both long presses, on "began" only: a banner, or the Settings link.
bool longPressDecision(const platform::id& sender) {
  auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
  if (!recognizer || recognizer->state() != UIGestureRecognizerStateBegan) return false;
  if (toggleReadCcBanner()) {
    postSignal(kBannerRequest);
  } else if (auto url = NSURL::URLWithString(settingsURLString())) {
    UIApplication::sharedApplication().openURL(*url);
  }
  return true;
}

platform::IMP hostLayoutSubviews;

void hookedLayoutSubviews(NSObject& self, const platform::id& argument) {
  if (hostLayoutSubviews) hostLayoutSubviews(self, argument);
  auto& container = static_cast<UIView&>(self);
  const platform::Value identifier = container.valueForKey("_moduleIdentifier");
  if (!identifier.isString() || identifier.asString() != kZephloModuleIdentifier) return;
  if (kCFCoreFoundationVersionNumber < kContainerHookVersion) return;
  const auto& recognizers = container.gestureRecognizers();
  const bool installed = std::any_of(recognizers.begin(), recognizers.end(), [&](const auto& r) {
    return r->isKindOfClass(UILongPressGestureRecognizer::class_()) &&
           r->action() == kContainerAction && r->target().get() == &container;
  });
  if (installed) return;
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->initWithTarget(container.self(), kContainerAction);
  press->setMinimumPressDuration(kPressDuration);
  container.addGestureRecognizer(press);
}

// Runs once when the executable is loaded: hook the host's tile container.
const bool containerHooked = platform::atLoad([] {
  platform::ObjCClass* container = objc_getClass("CCUIContentModuleContainerView");
  MSHookMessageEx(container, "layoutSubviews", hookedLayoutSubviews, &hostLayoutSubviews);
  class_addMethod(
      container, kContainerAction,
      [](NSObject&, const platform::id& recognizer) { longPressDecision(recognizer); }, "v@:@");
});

}  // namespace

std::shared_ptr<UIImage> ZephloCC::iconGlyph() {
  if (respondsToSelector("contentViewController")) {
    if (auto content = contentViewController()) {
      auto press = std::make_shared<ZephloCCLongPressGestureRecognizer>();
      press->initWithTarget(self(), "longPress:");
      press->setNumberOfTapsRequired(0);
      press->setMinimumPressDuration(kPressDuration);
      press->setDelegate(self());
      auto view = content->view();
      const auto current = view->gestureRecognizers();  // a copy: removal changes the list
      for (const auto& r : current) {
        if (r->isKindOfClass(ZephloCCLongPressGestureRecognizer::class_()))
          view->removeGestureRecognizer(r);
      }
      view->addGestureRecognizer(press);
    }
  }
  return UIImage::imageNamed("ccIcon", NSBundle::bundleForClass(class_()));
}

std::optional<UIColor> ZephloCC::selectedColor() {
  return UIColor::colorWithRed(0.0, 0.13, 0.34, 1.0);
}

bool ZephloCC::isSelected() {
  lastReadEnabled = toggleReadEnabled();
  return lastReadEnabled;
}

void ZephloCC::setSelected(bool) {
  toggleWriteEnabled(!lastReadEnabled);  // the argument is not consulted
  CCUIToggleModule::refreshState();
}

void ZephloCC::longPress(const platform::id& recognizer) {
  if (longPressDecision(recognizer)) CCUIToggleModule::refreshState();
}
