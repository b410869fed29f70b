// A colour as red, green, blue and alpha on a 0-1 scale, in double precision.
#pragma once

#include <string>

#include "platform/base/Value.h"

struct UIColor {
  double red = 0, green = 0, blue = 0, alpha = 1;

  static UIColor colorWithRed(double red, double green, double blue, double alpha) {
    return UIColor{red, green, blue, alpha};
  }
  static UIColor grayColor() { return UIColor{0.5, 0.5, 0.5, 1.0}; }
  static UIColor whiteColor() { return UIColor{1, 1, 1, 1}; }
  static UIColor blackColor() { return UIColor{0, 0, 0, 1}; }

  // [r, g, b, a], for effects.
  platform::Value asValue() const {
    return platform::Array{platform::Value(red), platform::Value(green), platform::Value(blue),
                           platform::Value(alpha)};
  }
  friend bool operator==(const UIColor&, const UIColor&) = default;
};
