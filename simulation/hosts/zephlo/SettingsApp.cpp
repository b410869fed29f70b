#include "hosts/zephlo/SettingsApp.h"

#include <chrono>

#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NSBundle.h"
#include "platform/notify/DarwinNotifyCenter.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIDevice.h"
#include "prefcontract/SignalNames.h"

namespace zephlo::host {
namespace {

// A failure said in full by its text, which names what it concerns.
Error failure(std::string text) { return Error{{}, std::move(text), 0}; }

constexpr const char* kLoaderEntry = "/Library/PreferenceLoader/Preferences/ZephloSettings.plist";

// Which link leads to a pane: (pane it is on, class the link opens).
struct PaneRoute {
  const char* name;
  const char* from;
  const char* className;
};
constexpr PaneRoute kRoutes[] = {
    {"white", "root", "ZPWhiteController"},       {"black", "root", "ZPBlackController"},
    {"wifi", "root", "ZPWifiController"},         {"history", "root", "HistoryController"},
    {"bluetooth", "white", "ZPBTListController"},
};

// The main loop's clock while a Settings app runs: real time, which a one-shot command moves on
// to its next timer rather than waiting for it. Installed once, in place of the steady clock;
// until skipped it reads as that clock, so timers scheduled before it keep their times. Null
// when the loop follows a clock of someone else's (a test's manual one).
platform::SkippingClock* commandClock() {
  static platform::SkippingClock* const clock = []() -> platform::SkippingClock* {
    auto& loop = platform::RunLoop::main();
    if (!dynamic_cast<platform::SteadyClock*>(&loop.clock())) return nullptr;
    auto made = std::make_shared<platform::SkippingClock>();
    loop.setClock(made);
    return made.get();  // the loop keeps it: its clock is never replaced again in a host
  }();
  return clock;
}
}  // namespace

std::string SettingsApp::paneNameOf(const UIViewController& controller) {
  const std::string cls = controller.objcClass().name();
  if (cls == "ZPPreferenceController") return "root";
  for (const auto& r : kRoutes) {
    if (cls == r.className) return r.name;
  }
  return cls;
}

std::vector<std::string> SettingsApp::paneNames() {
  std::vector<std::string> names{"root"};
  for (const auto& r : kRoutes) names.emplace_back(r.name);
  return names;
}

std::string rowKind(const PSSpecifier& row) {
  switch (row.cellType()) {
    case PSGroupCell:
      return "group";
    case PSSwitchCell:
      return "switch";
    case PSEditTextCell:
      return "textField";
    case PSLinkCell:
      return "link";
    case PSButtonCell:
      return "button";
    case PSSliderCell:
      return "slider";
    case PSSegmentCell:
      return "segment";
  }
  return "cell " + std::to_string(row.cellType());
}

SettingsApp::SettingsApp() {
  commandClock();
  const bool pad = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiomPad;
  window_ = UIView::make<UIWindow>(pad ? CGRectMake(0, 0, 768, 1024) : CGRectMake(0, 0, 375, 667));
  UIApplication::sharedApplication().addWindow(window_, true);
}

// Only its own window: another app made before this one is gone keeps its window key.
SettingsApp::~SettingsApp() { UIApplication::sharedApplication().removeWindow(window_); }

Expected<void> SettingsApp::openRoot() {
  // The Settings list's entry names the bundle and the pane class it opens.
  const auto entryFile = platform::readDictionary(kLoaderEntry);
  const platform::Value* entry = platform::find(entryFile, "entry");
  if (!entry || !entry->isDictionary())
    return failure(std::string("the Settings entry ") + kLoaderEntry + " is missing");
  const platform::Value* bundleName = platform::find(entry->asDictionary(), "bundle");
  if (!bundleName || !bundleName->isString()) return failure("the Settings entry names no bundle");
  const std::string path = "/Library/PreferenceBundles/" + bundleName->asString() + ".bundle";
  bundle_ = NSBundle::bundleWithPath(path);
  if (!bundle_) return failure("the settings bundle " + path + " is missing");
  platform::ObjCClass* cls = bundle_->principalClass();
  if (!cls) {
    const std::string why = bundle_->loadError().describe();
    return failure("cannot load " + path + (why.empty() ? "" : ": " + why));
  }
  auto root = std::dynamic_pointer_cast<PSListController>(cls->createInstance());
  if (!root) return failure("the principal class " + cls->name() + " is not a list pane");
  root->setBundle(bundle_);
  push(root);
  return {};
}

void SettingsApp::push(const std::shared_ptr<UIViewController>& controller) {
  auto previous = top();
  if (auto ps = std::dynamic_pointer_cast<PSViewController>(controller)) {
    ps->initForContentSize(window_->frame().size);
  }
  auto view = controller->view();  // loadView, viewDidLoad
  view->setFrame(window_->bounds());
  controller->viewWillAppear(true);
  if (previous) previous->viewWillDisappear(true);
  window_->addSubview(view);
  if (previous) {
    previous->view()->removeFromSuperview();
    previous->viewDidDisappear(true);
  }
  controller->viewDidAppear(true);
  stack_.push_back(controller);
}

Expected<void> SettingsApp::openPane(const std::string& name) {
  if (stack_.empty()) ZEPHLO_TRY(openRoot());
  if (name == "root") return {};
  const PaneRoute* route = nullptr;
  for (const auto& r : kRoutes) {
    if (r.name == name) route = &r;
  }
  if (!route) return failure("unknown pane " + name);
  ZEPHLO_TRY(openPane(route->from));
  if (!pane()) return failure(std::string("the ") + route->from + " pane is not a list");
  for (const auto& row : *pane()->specifiers()) {
    platform::ObjCClass* detail = row->detailControllerClass();
    if (detail && detail->name() == route->className) return openLink(row);
  }
  return failure(std::string("no row of the ") + route->from + " pane opens " + route->className +
                 " (the pane is not in this build)");
}

bool SettingsApp::pop() {
  if (stack_.empty()) return false;
  auto leaving = stack_.back();
  stack_.pop_back();
  auto showing = top();
  if (showing) showing->viewWillAppear(true);
  leaving->viewWillDisappear(true);
  leaving->view()->removeFromSuperview();
  if (showing) window_->addSubview(showing->view());
  leaving->viewDidDisappear(true);
  if (showing) showing->viewDidAppear(true);
  if (!showing) {
    if (auto root = std::dynamic_pointer_cast<PSListController>(leaving))
      root->_unloadBundleControllers();
  }
  return true;
}

Expected<void> SettingsApp::openLink(const std::shared_ptr<PSSpecifier>& row) {
  platform::ObjCClass* detail = row ? row->detailControllerClass() : nullptr;
  if (!detail) return failure("the link opens no pane that this build has");
  auto controller = std::dynamic_pointer_cast<UIViewController>(detail->createInstance());
  if (!controller) return failure("cannot open " + detail->name());
  if (auto list = std::dynamic_pointer_cast<PSListController>(controller)) list->setBundle(bundle_);
  push(controller);
  return {};
}

std::vector<RowView> SettingsApp::rows() {
  std::vector<RowView> out;
  auto controller = pane();
  if (!controller) return out;
  auto list = controller->specifiers();
  for (const auto& row : *list) {
    RowView r;
    r.specifier = row;
    r.kind = rowKind(*row);
    r.label = row->name();
    r.key = row->textProperty("key");
    if (!row->getter().empty()) r.value = controller->valueForSpecifier(row);
    r.defaultValue = row->valueForProperty("default");
    r.subtitle = row->textProperty("cellSubtitleText");
    if (r.subtitle.empty()) r.subtitle = row->textProperty("subtitle");
    r.footer = row->textProperty("footerText");
    if (auto* cls = row->classProperty("cellClass")) r.cellClass = cls->name();
    if (auto* detail = row->detailControllerClass()) r.detail = detail->name();
    r.action = row->buttonAction();
    r.titles = row->titles();
    r.values = row->values();
    if (row->cellType() == PSSliderCell) {
      r.slider = RowView::Slider{row->valueForProperty("min"), row->valueForProperty("max"),
                                 row->valueForProperty("segmentCount"),
                                 row->valueForProperty("showValue")};
    }
    out.push_back(std::move(r));
  }
  return out;
}

bool SettingsApp::matchesShown(const std::string& shown, const std::string& typed) const {
  if (shown == typed) return true;
  return bundle_ && bundle_->localizedStringForKey(typed, typed, "") == shown;
}

bool SettingsApp::changeAndWaitForRebuild(const std::function<void()>& change) {
  auto controller = pane();
  if (!controller) {
    change();
    return false;
  }
  // A rebuild leaves a new list in the slot (asked for again by the framework).
  const auto before = controller->specifiers();
  auto rebuilt = [&] { return controller->specifiers() != before; };
  // Observed before the change, so that its change signal reaches this observer too (after the
  // pane's own, registered earlier). A post to this process is in its socket's queue by the time
  // the post returns, so running what is ready delivers it: a pane that follows the signal has
  // then rebuilt or queued its rebuild, and one whose write posts no change signal has nothing
  // to wait for.
  auto observation = platform::darwinNotifyCenter().observe(kChangeSignal, [](std::string_view) {});
  change();
  platform::RunLoop::main().runPending();
  observation.reset();
  return rebuilt();
}

void SettingsApp::drainDelayedWork() {
  // The deliverables' delayed work (a tint after the pane appears, a browser after a choice) runs
  // in order, as the device would run it, without the command waiting for it on the wall clock.
  // Work due more than the bound ahead is left, as a pane's repeating timer would never end.
  constexpr auto kBound = std::chrono::milliseconds(5000);
  auto& loop = platform::RunLoop::main();
  platform::SkippingClock* clock = commandClock();
  if (!clock) {
    loop.runUntil([&] { return loop.pendingTimers() == 0; }, kBound);
    return;
  }
  const platform::Nanoseconds horizon = clock->now() + kBound;
  for (;;) {
    loop.runPending();
    const auto next = loop.nextTimerDue();
    if (!next || *next > horizon) return;
    clock->skipTo(*next);
  }
}

}  // namespace zephlo::host
