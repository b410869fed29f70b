#include "ZephloSettings/PaneChrome.h"

#include "ZephloSettings/ChromeDecisions.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISwitch.h"
#include "prefrules/Signals.h"

namespace zephlo::settings {

std::shared_ptr<UIWindow> targetWindow() {
  auto& app = UIApplication::sharedApplication();
  if (auto key = app.keyWindow()) return key;
  const auto& windows = app.windows();
  return windows.empty() ? nullptr : windows.front();
}

void setLogoTitle(PSListController& pane) {
  auto logo = UIImage::imageNamed("OrvessaLogo", NSBundle::bundleForClass(pane.objcClass()));
  pane.navigationItem().setTitleView(UIImageView::withImage(std::move(logo)));
}

void addWifiButton(PSListController& pane) {
  pane.navigationItem().setRightBarButtonItem(
      UIBarButtonItem::withTitle("Wi-Fi", UIBarButtonItemStylePlain, pane.self(), "openWifi"));
}

void tintSwitches(PSListController& pane) {
  UISwitch::appearanceWhenContainedInInstancesOfClasses({&pane.objcClass()})
      .setOnTintColor(accentColor(pane.traitCollection().userInterfaceStyle, kSwitchOnTintAlpha));
}

void tintWindow(PSListController& pane) {
  auto window = targetWindow();
  if (!window || !window->respondsToSelector("tintColor")) return;
  window->setTintColor(accentColor(pane.traitCollection().userInterfaceStyle, kWindowTintAlpha));
}

void applyDisappearRule(PSListController& pane) {
  auto window = targetWindow();
  if (!window) return;
  auto bundle = pane.bundle();
  const std::string path = bundle ? bundle->bundlePath() : std::string();
  switch (disappearAction(path, window->respondsToSelector("tintColor"))) {
    case DisappearAction::Tint:
      window->setTintColor(
          accentColor(pane.traitCollection().userInterfaceStyle, kWindowTintAlpha));
      break;
    case DisappearAction::Clear:
      window->setTintColor(std::nullopt);
      break;
    case DisappearAction::Nothing:
      break;
  }
}

void clearWindowTintOnUnload() {
  auto key = UIApplication::sharedApplication().keyWindow();
  if (key && key->respondsToSelector("tintColor")) key->setTintColor(std::nullopt);
}

void postWifiRequest() { postSignal(kWifiRequest); }

}  // namespace zephlo::settings
