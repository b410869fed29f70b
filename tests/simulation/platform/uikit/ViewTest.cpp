// Views: the tree (one superview, back-to-front order), layout sent through the runtime, and
// gesture recognisers that sit on one view at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UILongPressGestureRecognizer.h"
#include "platform/uikit/UIView.h"

namespace {

std::vector<UIView*> order(const UIView& parent) {
  std::vector<UIView*> out;
  for (const auto& v : parent.subviews()) out.push_back(v.get());
  return out;
}

TEST(ViewTreeTest, AViewHasOneSuperviewAndKeepsItsSubviewsInOrder) {
  auto a = UIView::make(), b = UIView::make();
  auto x = UIView::make(), y = UIView::make(), z = UIView::make();
  a->addSubview(x);
  a->addSubview(y);
  a->addSubview(z);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{x.get(), y.get(), z.get()}));

  a->sendSubviewToBack(z);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{z.get(), x.get(), y.get()}));
  a->bringSubviewToFront(x);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{z.get(), y.get(), x.get()}));
  a->bringSubviewToFront(b);  // not a subview: nothing moves
  a->sendSubviewToBack(b);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{z.get(), y.get(), x.get()}));

  // Adding to another view moves the view there.
  b->addSubview(y);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{z.get(), x.get()}));
  EXPECT_EQ(y->superview(), b);

  a->addSubview(a);  // never its own subview
  a->addSubview(nullptr);
  EXPECT_EQ(a->subviews().size(), 2u);

  x->removeFromSuperview();
  EXPECT_EQ(x->superview(), nullptr);
  EXPECT_EQ(order(*a), (std::vector<UIView*>{z.get()}));
  x->removeFromSuperview();  // twice is harmless
}

TEST(ViewTreeTest, SubviewsAreHeldStronglyAndTheSuperviewWeakly) {
  std::weak_ptr<UIView> child;
  auto parent = UIView::make();
  {
    auto made = UIView::make();
    parent->addSubview(made);
    child = made;
  }
  ASSERT_FALSE(child.expired()) << "the parent keeps it";
  auto kept = child.lock();
  parent.reset();
  EXPECT_EQ(kept->superview(), nullptr);
}

TEST(ViewTreeTest, BoundsAreTheFrameAtTheOrigin) {
  auto view = UIView::make(CGRectMake(10, -160, 320, 160));
  EXPECT_EQ(view->bounds(), CGRectMake(0, 0, 320, 160));
  EXPECT_TRUE(view->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(view->autoresizingMask(), UIViewAutoresizingNone);
}

TEST(ViewTreeTest, ConstraintsDoNotKeepTheirViewsAlive) {
  auto header = UIView::make();
  auto label = UIView::make();
  header->addConstraint(NSLayoutConstraint::constraintWithItem(label, NSLayoutAttributeCenterY,
                                                               NSLayoutRelationEqual, header,
                                                               NSLayoutAttributeCenterY, 1, 30));
  const NSLayoutConstraint& c = header->constraints().front();
  EXPECT_EQ(c.firstItem.lock(), label);
  EXPECT_EQ(c.secondItem.lock(), header);
  EXPECT_EQ(c.constant, 30);
  label.reset();
  EXPECT_TRUE(c.firstItem.expired());
}

class LoggingView : public UIView {
 public:
  void layoutSubviews() override {
    UIView::layoutSubviews();
    log.push_back("own layout");
  }
  std::vector<std::string> log;
};

TEST(ViewLayoutTest, LayoutGoesThroughTheRuntimeSoAHookRunsAroundTheViewsOwnStep) {
  auto view = UIView::make<LoggingView>();
  view->layoutIfNeeded();
  EXPECT_EQ(view->log, (std::vector<std::string>{"own layout"}));

  auto& cls = UIView::class_();
  auto original = std::make_shared<platform::IMP>();
  *original = cls.replaceMethod(
      "layoutSubviews",
      [original](NSObject& self, const platform::id& arg) {
        (*original)(self, arg);
        static_cast<LoggingView&>(self).log.push_back("hooked step");
      },
      "v@:");
  ASSERT_TRUE(*original);
  view->layoutIfNeeded();
  cls.replaceMethod("layoutSubviews", *original, "v@:");

  EXPECT_EQ(view->log, (std::vector<std::string>{"own layout", "own layout", "hooked step"}));
}

class PressTarget : public NSObject {
  PLATFORM_OBJC_CLASS(PressTarget)
 public:
  void pressed(const platform::id& sender) {
    auto recognizer = std::dynamic_pointer_cast<UIGestureRecognizer>(sender);
    states.push_back(recognizer ? recognizer->state() : -1);
  }
  std::vector<long> states;
};

}  // namespace

PLATFORM_OBJC_IMPLEMENT(PressTarget, NSObject, [](platform::ObjCClass& c) {
  c.addMethod("pressed:", platform::methodOf(&PressTarget::pressed), "v@:@");
})

namespace {

TEST(GestureRecognizerTest, SitsOnOneViewAtATime) {
  auto first = UIView::make(), second = UIView::make();
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  first->addGestureRecognizer(press);
  first->addGestureRecognizer(press);
  EXPECT_EQ(first->gestureRecognizers().size(), 1u) << "added once";
  EXPECT_EQ(press->view(), first);

  second->addGestureRecognizer(press);
  EXPECT_TRUE(first->gestureRecognizers().empty());
  EXPECT_EQ(press->view(), second);

  second->removeGestureRecognizer(press);
  EXPECT_TRUE(second->gestureRecognizers().empty());
  EXPECT_EQ(press->view(), nullptr);
}

TEST(GestureRecognizerTest, FiringSetsTheStateAndSendsTheActionToALiveTarget) {
  auto target = std::make_shared<PressTarget>();
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->initWithTarget(target, "pressed:");
  press->fire(UIGestureRecognizerStateBegan);
  press->fire(UIGestureRecognizerStateEnded);
  EXPECT_EQ(target->states,
            (std::vector<long>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}));

  target.reset();  // held weakly: firing afterwards only sets the state
  press->fire(UIGestureRecognizerStateCancelled);
  EXPECT_EQ(press->state(), UIGestureRecognizerStateCancelled);
}

}  // namespace
