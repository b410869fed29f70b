// A row of a settings pane: its label, its kind (cell type), the target that stores its value
// and the getter and setter selectors, the pane a link opens, and named properties ("key",
// "default", "cellClass", "footerText", ...). Properties hold property-list values, objects
// (images) or classes, as on the device.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/Value.h"
#include "platform/runtime/NSObject.h"

enum PSCellType : long {
  PSGroupCell = 0,
  PSLinkCell = 1,
  PSLinkListCell = 2,
  PSListItemCell = 3,
  PSTitleValueCell = 4,
  PSSliderCell = 5,
  PSSwitchCell = 6,
  PSStaticTextCell = 7,
  PSEditTextCell = 8,
  PSSegmentCell = 9,
  PSGiantIconCell = 10,
  PSGiantCell = 11,
  PSSecureEditTextCell = 12,
  PSButtonCell = 13,
  PSEditTextViewCell = 14,
};

using PSProperty = std::variant<platform::Value, platform::id, platform::ObjCClass*>;

class PSSpecifier : public NSObject {
  PLATFORM_OBJC_CLASS(PSSpecifier)
 public:
  // preferenceSpecifierNamed:target:set:get:detail:cell:edit:. Selectors are names ("" for
  // none); the target is held weakly.
  static std::shared_ptr<PSSpecifier> preferenceSpecifierNamed(
      std::string name, const platform::id& target, std::string setter, std::string getter,
      platform::ObjCClass* detail, long cell, platform::ObjCClass* edit);
  static std::shared_ptr<PSSpecifier> emptyGroupSpecifier();
  static std::shared_ptr<PSSpecifier> groupSpecifierWithName(std::string name);

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  platform::id target() const { return target_.lock(); }
  void setTarget(const platform::id& target) { target_ = target; }
  const std::string& setter() const { return setter_; }
  const std::string& getter() const { return getter_; }
  platform::ObjCClass* detailControllerClass() const { return detail_; }
  platform::ObjCClass* editPaneClass() const { return edit_; }
  long cellType() const { return cellType_; }
  void setCellType(long type) { cellType_ = type; }

  const std::map<std::string, PSProperty, std::less<>>& properties() const { return properties_; }
  void setProperty(PSProperty value, std::string_view key);
  const PSProperty* propertyForKey(std::string_view key) const;
  // The property when it is a property-list value; nothing otherwise.
  platform::Value valueForProperty(std::string_view key) const;
  // The property when it is a text; "" otherwise.
  std::string textProperty(std::string_view key) const;
  template <typename T>
  std::shared_ptr<T> objectProperty(std::string_view key) const {
    const PSProperty* p = propertyForKey(key);
    if (!p || !std::holds_alternative<platform::id>(*p)) return nullptr;
    return std::dynamic_pointer_cast<T>(std::get<platform::id>(*p));
  }
  platform::ObjCClass* classProperty(std::string_view key) const;

  // The row's identifier: its "key" property, else its name.
  std::string identifier() const;

  // setValues:titles: (the choices of a segmented row).
  void setValues(std::vector<platform::Value> values, std::vector<std::string> titles);
  const std::vector<platform::Value>& values() const { return values_; }
  const std::vector<std::string>& titles() const { return titles_; }

  // The action of a button row (setButtonAction:), sent to the target with the row.
  const std::string& buttonAction() const { return buttonAction_; }
  void setButtonAction(std::string selector) { buttonAction_ = std::move(selector); }

 protected:
  void fill(std::string name, const platform::id& target, std::string setter, std::string getter,
            platform::ObjCClass* detail, long cell, platform::ObjCClass* edit);

 private:
  std::string name_;
  std::weak_ptr<NSObject> target_;
  std::string setter_;
  std::string getter_;
  platform::ObjCClass* detail_ = nullptr;
  platform::ObjCClass* edit_ = nullptr;
  long cellType_ = PSGroupCell;
  std::map<std::string, PSProperty, std::less<>> properties_;
  std::vector<platform::Value> values_;
  std::vector<std::string> titles_;
  std::string buttonAction_;
};

using PSSpecifierList = std::vector<std::shared_ptr<PSSpecifier>>;
