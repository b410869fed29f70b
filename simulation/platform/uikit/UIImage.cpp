/*
 * Loads PNG images by path or by bundle name, reading only the header for the size. A bundle
 * lookup tries each candidate file through the path loader, which rejects anything without a valid
 * header.
 */
#include "platform/uikit/UIImage.h"

#include <cstdint>
#include <filesystem>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/foundation/NSBundle.h"

PLATFORM_OBJC_IMPLEMENT(UIImage, NSObject, [](platform::ObjCClass&) {})

namespace {

bool pngSize(const std::string& bytes, std::uint32_t& width, std::uint32_t& height) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // 24 bytes reach the end of the height field, so the reads at 16 and 20 stay in range.
  if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return false;
  }
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would fill the
  // higher bits with ones. Bytes 00 00 01 2C give 300.
  auto be32 = [&](size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return width > 0 && height > 0;
}

double scaleOf(std::string_view file) {
  if (file.find("@3x.") != std::string_view::npos) return 3;
  if (file.find("@2x.") != std::string_view::npos) return 2;
  return 1;
}

}  // namespace

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(std::string_view devicePath) {
  auto bytes = platform::readWholeFile(platform::devicePath(devicePath));
  std::uint32_t w = 0, h = 0;
  if (!bytes || !pngSize(*bytes, w, h)) return nullptr;
  auto image = std::make_shared<UIImage>();
  image->path_ = std::string(devicePath);
  image->name_ = std::filesystem::path(devicePath).stem().string();
  image->scale_ = scaleOf(devicePath);
  // Pixels become points: 300 pixels in an @2x file are 150 points.
  image->size_ = CGSize{w / image->scale_, h / image->scale_};
  return image;
}

std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name,
                                             const std::shared_ptr<NSBundle>& bundle) {
  if (!bundle) return nullptr;
  const std::string base(name);
  // The unscaled file wins when several exist, and a candidate that fails to load falls through to
  // the next.
  for (const std::string& candidate : {base, base + "@2x", base + "@3x"}) {
    if (auto path = bundle->pathForResource(candidate, "png")) {
      if (auto image = imageWithContentsOfFile(*path)) {
        // The loader took the name from the file, such as icon@2x; callers see the name they asked
        // for.
        image->name_ = base;
        return image;
      }
    }
  }
  return nullptr;
}
