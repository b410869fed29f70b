// The application object: its windows (one of them key) and the opening of URLs in other apps.
//
// Which URL schemes the device can open is the host's setting (the installed apps); "prefs",
// "http" and "https" always open. Every opening asked for is reported as a "url-opened" effect,
// whether or not an app takes it.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSURL.h"
#include "platform/uikit/UIWindow.h"

class UIApplication {
 public:
  static UIApplication& sharedApplication();

  std::shared_ptr<UIWindow> keyWindow() const { return keyWindow_.lock(); }
  const std::vector<std::shared_ptr<UIWindow>>& windows() const { return windows_; }
  // Adds a window to the list; the first made key stays key until another is.
  void addWindow(const std::shared_ptr<UIWindow>& window, bool makeKey);
  // Removes one window; when it was key, the last remaining window becomes key.
  void removeWindow(const std::shared_ptr<UIWindow>& window);
  void removeAllWindows();

  bool canOpenURL(const NSURL& url) const;
  // openURL:options:completionHandler: with no options; the handler gets whether it opened.
  void openURL(const NSURL& url, std::function<void(bool)> completion = nullptr);

  void setInstalledURLSchemes(std::set<std::string> schemes) { schemes_ = std::move(schemes); }

 private:
  std::vector<std::shared_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> keyWindow_;
  std::set<std::string> schemes_;
};
