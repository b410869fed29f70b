// View controllers: the view loaded once on first use, presentation reported as an effect, and
// alerts and sheets described as the host shows them (a popover on a tablet only).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Effects.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIDevice.h"
#include "platform/uikit/UIViewController.h"

namespace {

// The effects reported while it lives; the previous sink comes back afterwards.
class EffectLog {
 public:
  EffectLog()
      : previous_(
            platform::setEffectSink([this](const platform::Effect& e) { all.push_back(e); })) {}
  ~EffectLog() { platform::setEffectSink(previous_); }
  std::vector<platform::Effect> all;

 private:
  platform::EffectSink previous_;
};

class CountingController : public UIViewController {
 public:
  void loadView() override {
    steps.push_back("loadView");
    if (makesView) UIViewController::loadView();
  }
  void viewDidLoad() override { steps.push_back("viewDidLoad"); }
  bool makesView = true;
  std::vector<std::string> steps;
};

TEST(ViewControllerTest, TheViewIsLoadedOnceOnFirstUse) {
  for (bool makesView : {true, false}) {
    auto controller = std::make_shared<CountingController>();
    controller->makesView = makesView;
    EXPECT_FALSE(controller->isViewLoaded());
    auto view = controller->view();
    ASSERT_NE(view, nullptr) << "a plain view when loadView made none";
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(controller->steps, (std::vector<std::string>{"loadView", "viewDidLoad"}));
    if (makesView) {
      EXPECT_EQ(view->frame(), CGRectMake(0, 0, 375, 667));
    }
  }
}

TEST(ViewControllerTest, PresentingReportsAnAlertOrTheControllerAndRunsTheCompletion) {
  EffectLog effects;
  auto pane = std::make_shared<UIViewController>();
  int completions = 0;
  pane->presentViewController(nullptr, true, [&] { ++completions; });
  EXPECT_EQ(completions, 0) << "nothing to present";
  EXPECT_TRUE(effects.all.empty());

  auto other = std::make_shared<UIViewController>();
  pane->presentViewController(other, true, [&] { ++completions; });
  EXPECT_EQ(pane->presentedViewController(), other);
  auto alert = UIAlertController::alertControllerWithTitle("Reset Settings", "Reset Settings?",
                                                           UIAlertControllerStyleAlert);
  pane->presentViewController(alert, false, nullptr);
  EXPECT_EQ(pane->presentedViewController(), alert);
  pane->dismissPresented();
  EXPECT_EQ(pane->presentedViewController(), nullptr);

  EXPECT_EQ(completions, 1);
  ASSERT_EQ(effects.all.size(), 2u);
  const auto* shown = std::get_if<platform::effect::ControllerPresented>(&effects.all[0]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->controller, "UIViewController");
  const auto* alerted = std::get_if<platform::effect::AlertPresented>(&effects.all[1]);
  ASSERT_NE(alerted, nullptr);
  EXPECT_EQ(alerted->title, "Reset Settings");
}

TEST(AlertTest, DescribesItsActionsInOrderWithTheirStylesAndThePreferredOne) {
  auto alert =
      UIAlertController::alertControllerWithTitle("Clear", "", UIAlertControllerStyleAlert);
  int ran = 0;
  alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyleDestructive,
                                                  [&](const auto&) { ++ran; }));
  auto cancel = UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr);
  alert->addAction(cancel);
  alert->addAction(UIAlertAction::actionWithTitle("Later", UIAlertActionStyleDefault, nullptr));
  alert->setPreferredAction(cancel);

  const platform::effect::AlertPresented d = alert->describe();
  EXPECT_EQ(d.style, "alert");
  EXPECT_EQ(d.message, "") << "no message";
  EXPECT_EQ(d.preferred, "Cancel");
  EXPECT_FALSE(d.popover);
  ASSERT_EQ(d.actions.size(), 3u);
  const char* expected[][2] = {{"OK", "destructive"}, {"Cancel", "cancel"}, {"Later", "default"}};
  for (size_t i = 0; i < d.actions.size(); ++i) {
    EXPECT_EQ(d.actions[i].title, expected[i][0]);
    EXPECT_EQ(d.actions[i].style, expected[i][1]);
  }
  alert->actions()[0]->handler()(alert->actions()[0]);
  EXPECT_EQ(ran, 1);
}

TEST(AlertTest, ASheetHasAPopoverOnATabletOnly) {
  auto& device = UIDevice::currentDevice();
  const long idiom = device.userInterfaceIdiom();

  device.setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
  auto phone =
      UIAlertController::alertControllerWithTitle("Follow", "", UIAlertControllerStyleActionSheet);
  EXPECT_EQ(phone->popoverPresentationController(), nullptr);
  EXPECT_FALSE(phone->describe().popover);

  device.setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
  auto tablet =
      UIAlertController::alertControllerWithTitle("Follow", "", UIAlertControllerStyleActionSheet);
  UIPopoverPresentationController* popover = tablet->popoverPresentationController();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(tablet->popoverPresentationController(), popover) << "one popover";
  EXPECT_FALSE(popover->anchored());
  auto source = UIView::make();
  popover->setSourceView(source);
  popover->setSourceRect(CGRectMake(127.5, 617, 120, 50));
  popover->setPermittedArrowDirections(0);
  EXPECT_TRUE(popover->anchored());
  device.setUserInterfaceIdiom(idiom);

  const platform::effect::AlertPresented d = tablet->describe();
  EXPECT_EQ(d.style, "actionSheet");
  ASSERT_TRUE(d.popover);
  EXPECT_EQ(d.popover->x, 127.5);
  EXPECT_EQ(d.popover->y, 617.0);
  EXPECT_EQ(d.popover->width, 120.0);
  EXPECT_EQ(d.popover->height, 50.0);
  EXPECT_EQ(d.popover->arrows, 0);

  source.reset();
  EXPECT_FALSE(popover->anchored()) << "the source view is held weakly";
}

}  // namespace
