// One button of an alert: a title, a style and the handler run when it is chosen.
#pragma once

#include <functional>
#include <memory>
#include <string>

enum UIAlertActionStyle : long {
  UIAlertActionStyleDefault = 0,
  UIAlertActionStyleCancel = 1,
  UIAlertActionStyleDestructive = 2,
};

class UIAlertAction {
 public:
  using Handler = std::function<void(const std::shared_ptr<UIAlertAction>&)>;
  static std::shared_ptr<UIAlertAction> actionWithTitle(std::string title, long style,
                                                        Handler handler);
  const std::string& title() const { return title_; }
  long style() const { return style_; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  long style_ = UIAlertActionStyleDefault;
  Handler handler_;
};
