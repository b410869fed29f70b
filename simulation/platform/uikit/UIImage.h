// An image: where it was read from and its size. The stand-in draws nothing; it keeps enough to
// show and compare images (the file, its pixel size, its scale).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/Geometry.h"

class NSBundle;

class UIImage : public NSObject {
  PLATFORM_OBJC_CLASS(UIImage)
 public:
  // The image resource `name` of the bundle (name.png, or name@2x.png / name@3x.png when only a
  // scaled copy is there); nullptr when the bundle has none.
  static std::shared_ptr<UIImage> imageNamed(std::string_view name,
                                             const std::shared_ptr<NSBundle>& bundle);
  // The PNG file at a device path; nullptr when it is missing or not a PNG.
  static std::shared_ptr<UIImage> imageWithContentsOfFile(std::string_view devicePath);

  const std::string& path() const { return path_; }  // device path
  const std::string& name() const { return name_; }
  CGSize size() const { return size_; }  // in points
  double scale() const { return scale_; }

 private:
  std::string path_;
  std::string name_;
  CGSize size_;
  double scale_ = 1;
};
