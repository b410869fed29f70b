#include "platform/uikit/UIAlertAction.h"

#include <utility>

std::shared_ptr<UIAlertAction> UIAlertAction::actionWithTitle(std::string title, long style,
                                                              Handler handler) {
  auto action = std::make_shared<UIAlertAction>();
  action->title_ = std::move(title);
  action->style_ = style;
  action->handler_ = std::move(handler);
  return action;
}
