// The interface style that views and view controllers report. The device has one style at a
// time, which the host sets (light, dark); every traitCollection asked reads it afresh.
#pragma once

enum UIUserInterfaceStyle : long {
  UIUserInterfaceStyleUnspecified = 0,
  UIUserInterfaceStyleLight = 1,
  UIUserInterfaceStyleDark = 2,
};

struct UITraitCollection {
  long userInterfaceStyle = UIUserInterfaceStyleLight;

  // The device's current traits.
  static UITraitCollection current();
  static void setCurrentUserInterfaceStyle(long style);
};
