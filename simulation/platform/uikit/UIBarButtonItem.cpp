/*
 * Makes bar button items, titled or system, and sends a tap to the item's target. Both factories
 * leave the fields of the other form at their defaults.
 */
#include "platform/uikit/UIBarButtonItem.h"

PLATFORM_OBJC_IMPLEMENT(UIBarButtonItem, NSObject, [](platform::ObjCClass&) {})

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withTitle(std::string title, long style,
                                                            const platform::id& target,
                                                            std::string action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->title_ = std::move(title);
  item->style_ = style;
  // The weak reference doesn't keep the target alive, so the caller must own it elsewhere.
  item->target_ = target;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withSystemItem(long systemItem,
                                                                 const platform::id& target,
                                                                 std::string action) {
  auto item = std::make_shared<UIBarButtonItem>();
  item->systemItem_ = systemItem;
  item->target_ = target;
  item->action_ = std::move(action);
  return item;
}

bool UIBarButtonItem::tap() {
  // The locked copy holds the target through the send. If it has gone, nothing is sent and the tap
  // answers false.
  auto t = target();
  return t && t->performSelector(action_, self());
}
