// The Control Center tile for the add-on's master switch (`enabled`). A tap flips it; a long
// press (on the tile, or from iOS 13 on the container) asks for a banner or opens the settings
// (`ccBanner`). The container hook is installed when the executable loads.
#pragma once

#include "platform/controlcenter/CCUIToggleModule.h"

namespace zephlo {
inline constexpr std::string_view kZephloModuleIdentifier = "com.tavrin.zephloxcc";
}  // namespace zephlo

class ZephloCC : public CCUIToggleModule {
  PLATFORM_OBJC_CLASS(ZephloCC)
 public:
  std::shared_ptr<UIImage> iconGlyph() override;
  std::optional<UIColor> selectedColor() override;
  bool isSelected() override;
  void setSelected(bool selected) override;
  void longPress(const platform::id& recognizer);
};

// What `isSelected` last returned (false at load); `setSelected:` writes its negation.
extern bool lastReadEnabled;
