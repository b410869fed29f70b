/*
 * Fills in a cell's labels and image view, adding them back to front. The cell must already be
 * owned by a shared_ptr, because addSubview calls shared_from_this.
 */
#include "platform/uikit/UITableViewCell.h"

PLATFORM_OBJC_IMPLEMENT(UITableViewCell, UIView, [](platform::ObjCClass&) {})

bool UITableViewCell::initWithStyle(long style, std::string reuseIdentifier) {
  style_ = style;
  reuseIdentifier_ = std::move(reuseIdentifier);
  textLabel_ = std::make_shared<UILabel>();
  addSubview(textLabel_);
  // The default style leaves detailTextLabel_ null, so callers must check it.
  if (style != UITableViewCellStyleDefault) {
    detailTextLabel_ = std::make_shared<UILabel>();
    addSubview(detailTextLabel_);
  }
  imageView_ = std::make_shared<UIImageView>();
  addSubview(imageView_);
  return true;
}
