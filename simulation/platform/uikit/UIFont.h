// A font by name and size. The stand-in draws nothing, so the name is kept as given.
#pragma once

#include <string>

struct UIFont {
  std::string fontName;
  double pointSize = 17;

  static UIFont fontWithName(std::string name, double size) {
    return UIFont{std::move(name), size};
  }
  static UIFont systemFontOfSize(double size) { return UIFont{".SFUI-Regular", size}; }
  friend bool operator==(const UIFont&, const UIFont&) = default;
};
