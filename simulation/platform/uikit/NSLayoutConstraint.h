// A layout constraint: item.attribute = toItem.attribute * multiplier + constant. The stand-in
// keeps constraints to show and check them; it solves none.
#pragma once

#include <memory>

class UIView;

enum NSLayoutAttribute : long {
  NSLayoutAttributeNotAnAttribute = 0,
  NSLayoutAttributeLeft = 1,
  NSLayoutAttributeRight = 2,
  NSLayoutAttributeTop = 3,
  NSLayoutAttributeBottom = 4,
  NSLayoutAttributeLeading = 5,
  NSLayoutAttributeTrailing = 6,
  NSLayoutAttributeWidth = 7,
  NSLayoutAttributeHeight = 8,
  NSLayoutAttributeCenterX = 9,
  NSLayoutAttributeCenterY = 10,
};

enum NSLayoutRelation : long {
  NSLayoutRelationLessThanOrEqual = -1,
  NSLayoutRelationEqual = 0,
  NSLayoutRelationGreaterThanOrEqual = 1,
};

struct NSLayoutConstraint {
  std::weak_ptr<UIView> firstItem;
  long firstAttribute = NSLayoutAttributeNotAnAttribute;
  long relation = NSLayoutRelationEqual;
  std::weak_ptr<UIView> secondItem;
  long secondAttribute = NSLayoutAttributeNotAnAttribute;
  double multiplier = 1;
  double constant = 0;

  static NSLayoutConstraint constraintWithItem(const std::shared_ptr<UIView>& item, long attribute,
                                               long relatedBy,
                                               const std::shared_ptr<UIView>& toItem,
                                               long toAttribute, double multiplier,
                                               double constant) {
    return NSLayoutConstraint{item,        attribute,  relatedBy, toItem,
                              toAttribute, multiplier, constant};
  }
};
