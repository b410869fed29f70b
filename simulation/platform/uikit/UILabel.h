// A label: text, font, colour and alignment.
#pragma once

#include <optional>
#include <string>

#include "platform/uikit/UIFont.h"
#include "platform/uikit/UIView.h"

enum NSTextAlignment : long {
  NSTextAlignmentLeft = 0,
  NSTextAlignmentCenter = 1,
  NSTextAlignmentRight = 2,
  NSTextAlignmentJustified = 3,
  NSTextAlignmentNatural = 4,
};

// The setters only store their values: changing the text or font neither resizes the frame nor
// triggers layout.
class UILabel : public UIView {
  PLATFORM_OBJC_CLASS(UILabel)
 public:
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const UIFont& font() const { return font_; }
  void setFont(UIFont font) { font_ = std::move(font); }
  // nullopt means that no colour has been set, which differs from an explicit black.
  std::optional<UIColor> textColor() const { return textColor_; }
  void setTextColor(std::optional<UIColor> color) { textColor_ = color; }
  // A plain long, stored without checking that it is one of the NSTextAlignment values.
  long textAlignment() const { return alignment_; }
  void setTextAlignment(long alignment) { alignment_ = alignment; }

 private:
  std::string text_;
  // Set explicitly because a default UIFont has the same size, 17, but an empty name.
  UIFont font_ = UIFont::systemFontOfSize(17);
  std::optional<UIColor> textColor_;
  long alignment_ = NSTextAlignmentNatural;
};
