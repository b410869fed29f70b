// A table cell: a style, a reuse identifier, a main label, a second label for the styles that
// have one, an image and an accessory view.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

enum UITableViewCellStyle : long {
  UITableViewCellStyleDefault = 0,
  UITableViewCellStyleValue1 = 1,
  UITableViewCellStyleValue2 = 2,
  UITableViewCellStyleSubtitle = 3,
};

class UITableViewCell : public UIView {
  PLATFORM_OBJC_CLASS(UITableViewCell)
 public:
  // initWithStyle:reuseIdentifier:. Returns false when the cell can't be made.
  virtual bool initWithStyle(long style, std::string reuseIdentifier);

  long style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<UILabel>& textLabel() const { return textLabel_; }
  // nullptr for the default style, which has no second line.
  const std::shared_ptr<UILabel>& detailTextLabel() const { return detailTextLabel_; }
  const std::shared_ptr<UIImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<UIView>& accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<UIView> view) { accessoryView_ = std::move(view); }

 private:
  long style_ = UITableViewCellStyleDefault;
  std::string reuseIdentifier_;
  std::shared_ptr<UILabel> textLabel_;
  std::shared_ptr<UILabel> detailTextLabel_;
  std::shared_ptr<UIImageView> imageView_;
  std::shared_ptr<UIView> accessoryView_;
};
