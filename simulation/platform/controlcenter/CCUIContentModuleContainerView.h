// The host's container view around each tile; it names the module it holds in its instance
// variable "_moduleIdentifier" (read by key).
#pragma once

#include <string>
#include <string_view>

#include "platform/uikit/UIView.h"

class CCUIContentModuleContainerView : public UIView {
  PLATFORM_OBJC_CLASS(CCUIContentModuleContainerView)
 public:
  void setModuleIdentifier(std::string identifier) { moduleIdentifier_ = std::move(identifier); }
  platform::Value valueForKey(std::string_view key) const override;
  void layoutSubviews() override;
  int hostLayoutPasses() const { return hostLayoutPasses_; }

 private:
  std::string moduleIdentifier_;
  int hostLayoutPasses_ = 0;
};
