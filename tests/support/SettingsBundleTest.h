// The fixture of the settings bundle's tests: one device root for the whole program with the
// built bundle in its Library, a recording notify centre, a manual clock, captured effects and
// a key window; and the bundle's controllers made as the Settings app makes them.
// The program that includes it defines ZEPHLO_STAGED_DEVICE, the staged device tree.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/CoreFoundationVersion.h"
#include "platform/foundation/NSBundle.h"
#include "platform/notify/RecordingNotifyCenter.h"
#include "platform/preferencesframework/PSListController.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {

using namespace std::chrono_literals;

inline constexpr const char* kBundlePath = "/Library/PreferenceBundles/ZephloSettings.bundle";

// One device root for the whole program: the bundle's module is loaded once per process, from
// this root's Library, a copy of the staged one (a link would lead out of the root, and nothing
// is ever resolved outside it).
inline const std::filesystem::path& sharedRoot() {
  static TempDir* dir = [] {
    auto* d = new TempDir("zephlo-settings");
    std::filesystem::copy(
        std::filesystem::path(ZEPHLO_STAGED_DEVICE) / "Library", d->path() / "Library",
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    return d;
  }();
  return dir->path();
}

class SettingsBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setDeviceRoot(sharedRoot());
    std::filesystem::remove_all(sharedRoot() / "var");
    auto center = std::make_unique<platform::RecordingNotifyCenter>();
    signals_ = center.get();
    platform::setDarwinNotifyCenter(std::move(center));
    clock_ = std::make_shared<platform::ManualClock>();
    platform::RunLoop::main().setClock(clock_);
    platform::setEffectSink([this](const platform::Effect& e) { effects_.push_back(e); });
    kCFCoreFoundationVersionNumber = 1751.108;
    UITraitCollection::setCurrentUserInterfaceStyle(UIUserInterfaceStyleLight);
    UIDevice::currentDevice().setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    UIApplication::sharedApplication().setInstalledURLSchemes({});
    window_ = UIView::make<UIWindow>(CGRectMake(0, 0, 375, 667));
    UIApplication::sharedApplication().addWindow(window_, true);
  }
  void TearDown() override {
    // Let delayed work run now, while its pane and window still exist.
    clock_->advance(10s);
    platform::RunLoop::main().runPending();
    platform::RunLoop::main().setClock(nullptr);
    platform::setEffectSink(nullptr);
    platform::setDarwinNotifyCenter(nullptr);
    UIApplication::sharedApplication().removeAllWindows();
  }

  // The root pane, made as the Settings app makes the bundle's principal class.
  std::shared_ptr<PSListController> makePane() {
    auto bundle = NSBundle::bundleWithPath(kBundlePath);
    EXPECT_NE(bundle, nullptr);
    platform::ObjCClass* cls = bundle ? bundle->principalClass() : nullptr;
    EXPECT_NE(cls, nullptr) << (bundle ? bundle->loadError().describe() : "");
    if (!cls) return nullptr;
    EXPECT_EQ(cls->name(), "ZPPreferenceController");
    auto pane = std::dynamic_pointer_cast<PSListController>(cls->createInstance());
    pane->setBundle(bundle);
    return pane;
  }
  // Another controller of the bundle, by class name, once the bundle is loaded.
  template <typename T = PSListController>
  std::shared_ptr<T> makeController(std::string_view className) {
    makePane();  // loads the bundle
    platform::ObjCClass* cls = objc_getClass(className);
    EXPECT_NE(cls, nullptr) << className;
    if (!cls) return nullptr;
    auto controller = std::dynamic_pointer_cast<T>(cls->createInstance());
    if (auto list = std::dynamic_pointer_cast<PSListController>(controller)) {
      list->setBundle(NSBundle::bundleWithPath(kBundlePath));
    }
    return controller;
  }
  static std::shared_ptr<PSSpecifier> row(PSListController& pane, std::string_view label) {
    for (const auto& s : *pane.specifiers()) {
      if (s->name() == label) return s;
    }
    return nullptr;
  }
  static std::shared_ptr<PSSpecifier> keyed(PSListController& pane, std::string_view key) {
    for (const auto& s : *pane.specifiers()) {
      if (s->textProperty("key") == key) return s;
    }
    return nullptr;
  }
  std::vector<std::string> effectKinds() const {
    std::vector<std::string> out;
    for (const auto& e : effects_) out.emplace_back(platform::kindOf(e));
    return out;
  }
  std::vector<UIColor> windowTints() const {
    std::vector<UIColor> out;
    for (const auto& e : effects_) {
      const auto* tint = std::get_if<platform::effect::WindowTinted>(&e);
      if (!tint) continue;
      if (!tint->color) {
        out.push_back(UIColor{-1, -1, -1, -1});  // cleared
      } else {
        const auto& c = *tint->color;
        out.push_back(UIColor{c[0], c[1], c[2], c[3]});
      }
    }
    return out;
  }
  void runLoop() { platform::RunLoop::main().runPending(); }

  platform::RecordingNotifyCenter* signals_ = nullptr;
  std::shared_ptr<platform::ManualClock> clock_;
  std::vector<platform::Effect> effects_;
  std::shared_ptr<UIWindow> window_;
  const UIColor lightWindowTint_{0.05, 0.13, 0.28, 0.85};
  const UIColor darkWindowTint_{0.75, 0.82, 0.93, 0.85};
  const UIColor cleared_{-1, -1, -1, -1};
};

}  // namespace zephlo::test
