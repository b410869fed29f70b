#include "platform/uikit/UIApplication.h"

#include "platform/base/Effects.h"

UIApplication& UIApplication::sharedApplication() {
  static UIApplication app;
  return app;
}

void UIApplication::addWindow(const std::shared_ptr<UIWindow>& window, bool makeKey) {
  windows_.push_back(window);
  if (makeKey) keyWindow_ = window;
}

void UIApplication::removeWindow(const std::shared_ptr<UIWindow>& window) {
  std::erase(windows_, window);
  if (keyWindow_.lock() == window || keyWindow_.expired()) {
    keyWindow_ = windows_.empty() ? std::weak_ptr<UIWindow>() : windows_.back();
  }
}

void UIApplication::removeAllWindows() {
  windows_.clear();
  keyWindow_.reset();
}

bool UIApplication::canOpenURL(const NSURL& url) const {
  const std::string scheme = url.scheme();
  if (scheme.empty()) return false;
  if (scheme == "prefs" || scheme == "http" || scheme == "https") return true;
  return schemes_.count(scheme) > 0;
}

void UIApplication::openURL(const NSURL& url, std::function<void(bool)> completion) {
  const bool opened = canOpenURL(url);
  platform::reportEffect(platform::effect::UrlOpened{url.absoluteString, opened});
  if (completion) completion(opened);
}
