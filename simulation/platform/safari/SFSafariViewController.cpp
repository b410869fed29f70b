#include "platform/safari/SFSafariViewController.h"

PLATFORM_OBJC_IMPLEMENT(SFSafariViewController, UIViewController, [](platform::ObjCClass&) {})

std::shared_ptr<SFSafariViewController> SFSafariViewController::withURL(NSURL url, bool reader) {
  auto browser = std::make_shared<SFSafariViewController>();
  browser->url_ = std::move(url);
  browser->reader_ = reader;
  return browser;
}

platform::Dictionary SFSafariViewController::presentationFields() const {
  auto fields = UIViewController::presentationFields();
  fields.insert_or_assign("url", platform::Value(url_.absoluteString));
  fields.insert_or_assign("reader", platform::Value(reader_));
  return fields;
}
