// A view that shows one image (or none).
#pragma once

#include <memory>

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

class UIImageView : public UIView {
  PLATFORM_OBJC_CLASS(UIImageView)
 public:
  // initWithImage:: sized to the image.
  static std::shared_ptr<UIImageView> withImage(std::shared_ptr<UIImage> image) {
    auto view = std::make_shared<UIImageView>();
    if (image) view->setFrame(CGRect{{0, 0}, image->size()});
    view->image_ = std::move(image);
    return view;
  }
  const std::shared_ptr<UIImage>& image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> image) { image_ = std::move(image); }

 private:
  std::shared_ptr<UIImage> image_;
};
