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
  EXPECT_EQ(effects.all[0].kind, "presented");
  EXPECT_EQ(effects.all[0].fields.at("controller"), platform::Value("UIViewController"));
  EXPECT_EQ(effects.all[1].kind, "alert");
  EXPECT_EQ(effects.all[1].fields.at("title"), platform::Value("Reset Settings"));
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

  const platform::Dictionary d = alert->describe();
  EXPECT_EQ(d.at("style"), platform::Value("alert"));
  EXPECT_TRUE(d.at("message").isNothing()) << "an empty message is left out";
  EXPECT_EQ(d.at("preferred"), platform::Value("Cancel"));
  EXPECT_TRUE(d.at("popover").isNothing());
  const platform::Array& actions = d.at("actions").asArray();
  ASSERT_EQ(actions.size(), 3u);
  const char* expected[][2] = {{"OK", "destructive"}, {"Cancel", "cancel"}, {"Later", "default"}};
  for (size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i].asDictionary().at("title"), platform::Value(expected[i][0]));
    EXPECT_EQ(actions[i].asDictionary().at("style"), platform::Value(expected[i][1]));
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
  EXPECT_TRUE(phone->describe().at("popover").isNothing());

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

  const platform::Dictionary d = tablet->describe();
  EXPECT_EQ(d.at("style"), platform::Value("actionSheet"));
  const platform::Dictionary& p = d.at("popover").asDictionary();
  EXPECT_EQ(p.at("x"), platform::Value(127.5));
  EXPECT_EQ(p.at("y"), platform::Value(617.0));
  EXPECT_EQ(p.at("width"), platform::Value(120.0));
  EXPECT_EQ(p.at("height"), platform::Value(50.0));
  EXPECT_EQ(p.at("arrows"), platform::Value(std::int64_t{0}));

  source.reset();
  EXPECT_FALSE(popover->anchored()) << "the source view is held weakly";
}

}  // namespace
