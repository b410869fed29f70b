// View controllers: a view loaded on first use (loadView, then viewDidLoad), appearance hooks
// that the navigation calls, a navigation item, the traits of the device, and presentation of
// other controllers (alerts, sheets, the in-app browser) over this one.
//
// Overrides call the inherited implementation first. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/base/Effect.h"
#include "platform/runtime/NSObject.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UITraitCollection.h"
#include "platform/uikit/UIView.h"

class UIViewController : public NSObject {
  PLATFORM_OBJC_CLASS(UIViewController)
 public:
  // The view, loaded (loadView, viewDidLoad) when first asked for.
  std::shared_ptr<UIView> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<UIView> view) { view_ = std::move(view); }

  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) { (void)animated; }
  virtual void viewDidAppear(bool animated) { (void)animated; }
  virtual void viewWillDisappear(bool animated) { (void)animated; }
  virtual void viewDidDisappear(bool animated) { (void)animated; }

  UINavigationItem& navigationItem() { return navigationItem_; }
  virtual UITraitCollection traitCollection() const { return UITraitCollection::current(); }

  // presentViewController:animated:completion:. Reported as an effect ("alert" for alerts and
  // sheets, "presented" for others); the completion runs at once.
  void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                             std::function<void()> completion);
  std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
  // Closes what this controller presents.
  void dismissPresented() { presented_.reset(); }

 protected:
  // The "presented" effect of a controller of this kind.
  virtual platform::effect::ControllerPresented presentation() const;
  friend class UIAlertController;

 private:
  std::shared_ptr<UIView> view_;
  UINavigationItem navigationItem_;
  std::shared_ptr<UIViewController> presented_;
};
