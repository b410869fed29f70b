#include "platform/safari/SFSafariViewController.h"

PLATFORM_OBJC_IMPLEMENT(SFSafariViewController, UIViewController, [](platform::ObjCClass&) {})

std::shared_ptr<SFSafariViewController> SFSafariViewController::withURL(NSURL url, bool reader) {
  auto browser = std::make_shared<SFSafariViewController>();
  browser->url_ = std::move(url);
  browser->reader_ = reader;
  return browser;
}

platform::effect::ControllerPresented SFSafariViewController::presentation() const {
  auto shown = UIViewController::presentation();
  shown.url = url_.absoluteString;
  shown.reader = reader_;
  return shown;
}
