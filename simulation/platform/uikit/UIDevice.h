// The device: its interface idiom (phone or tablet), which the host sets.
#pragma once

enum UIUserInterfaceIdiom : long {
  UIUserInterfaceIdiomUnspecified = -1,
  UIUserInterfaceIdiomPhone = 0,
  UIUserInterfaceIdiomPad = 1,
};

class UIDevice {
 public:
  static UIDevice& currentDevice();
  long userInterfaceIdiom() const { return idiom_; }
  void setUserInterfaceIdiom(long idiom) { idiom_ = idiom; }

 private:
  long idiom_ = UIUserInterfaceIdiomPhone;
};
