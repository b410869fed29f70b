// A row that edits a text in a text field (cell type PSEditTextCell).
#pragma once

#include "platform/preferencesframework/PSSpecifier.h"

class PSTextFieldSpecifier : public PSSpecifier {
  PLATFORM_OBJC_CLASS(PSTextFieldSpecifier)
 public:
  // preferenceSpecifierNamed:target:set:get:detail:cell:edit: on the text-field class.
  static std::shared_ptr<PSTextFieldSpecifier> preferenceSpecifierNamed(
      std::string name, const platform::id& target, std::string setter, std::string getter,
      platform::ObjCClass* detail, long cell, platform::ObjCClass* edit);
};
