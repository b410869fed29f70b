// What the whitelist, blacklist and Wi-Fi display panes share: rows that read and write the
// preference domain through the pane rules, and the chrome with the "Wi-Fi" button (logo,
// button and switch tint at load; window tint on appear; the disappear rule). Each pane only
// says which rows it has. Not a class of the runtime: each pane is a PSListController there.
#pragma once

#include "platform/preferencesframework/PSListController.h"

namespace zephlo::settings {

class StoredListPane : public PSListController {
 public:
  std::shared_ptr<const PSSpecifierList> specifiers() override;
  platform::Value readPreferenceValue(const std::shared_ptr<PSSpecifier>& specifier) override;
  void setPreferenceValue(const platform::Value& value,
                          const std::shared_ptr<PSSpecifier>& specifier) override;
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void openWifi();

  // The runtime methods every such pane answers (openWifi); each pane's class registers them.
  static void registerMethods(platform::ObjCClass& cls);

 protected:
  virtual PSSpecifierList buildRows() = 0;
};

}  // namespace zephlo::settings
