// The in-app web browser, shown over a view controller on an address, in reader mode or not.
#pragma once

#include <memory>

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIViewController.h"

class SFSafariViewController : public UIViewController {
  PLATFORM_OBJC_CLASS(SFSafariViewController)
 public:
  // initWithURL:entersReaderIfAvailable:.
  static std::shared_ptr<SFSafariViewController> withURL(NSURL url, bool entersReaderIfAvailable);
  const NSURL& url() const { return url_; }
  bool entersReaderIfAvailable() const { return reader_; }

 protected:
  platform::effect::ControllerPresented presentation() const override;

 private:
  NSURL url_;
  bool reader_ = false;
};
