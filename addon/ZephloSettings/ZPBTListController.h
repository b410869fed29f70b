// The Bluetooth device pane: one switch per paired device that has a name, recording in the
// Bluetooth trust list (keyed by SHA1 of the name) which devices the user trusts. Its writes
// post the Bluetooth signal, never the change signal. The row list is built once per pane.
#pragma once

#include "platform/preferencesframework/PSListController.h"

class ZPBTListController : public PSListController {
  PLATFORM_OBJC_CLASS(ZPBTListController)
 public:
  std::shared_ptr<const PSSpecifierList> specifiers() override;
  platform::Value readPreferenceValue(const std::shared_ptr<PSSpecifier>& specifier) override;
  void setPreferenceValue(const platform::Value& value,
                          const std::shared_ptr<PSSpecifier>& specifier) override;
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
};
