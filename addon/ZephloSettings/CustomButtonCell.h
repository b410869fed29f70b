// The cell of the root pane's button rows: the label with a second, smaller line from the row's
// "subtitle", colours that follow the interface style at every layout, and on the maker's row
// ("@tavrin") the image "twitter" at the right-hand end.
#pragma once

#include <memory>

#include "platform/preferencesframework/PSTableCell.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UITableView.h"

class CustomButtonCell : public PSTableCell {
  PLATFORM_OBJC_CLASS(CustomButtonCell)
 public:
  // Always in the subtitle style, whatever style is asked for.
  bool initWithStyle(long style, std::string reuseIdentifier,
                     std::shared_ptr<PSSpecifier> specifier) override;
  using PSTableCell::initWithStyle;
  void layoutSubviews() override;

  // Declared and never used by the system; kept for callers that expect them.
  const std::shared_ptr<UIView>& avatarView() const { return avatarView_; }
  const std::shared_ptr<UIImageView>& avatarImageView() const { return avatarImageView_; }
  std::shared_ptr<UIImage> avatarImage;
  std::shared_ptr<UITableView> tableView;
  std::optional<UIColor> separatorColor;

 private:
  std::shared_ptr<UIView> avatarView_;
  std::shared_ptr<UIImageView> avatarImageView_;
};
