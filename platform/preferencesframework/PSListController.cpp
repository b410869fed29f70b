#include "preferencesframework/PSListController.h"

PLATFORM_OBJC_IMPLEMENT(PSViewController, UIViewController, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(PSListController, PSViewController, [](platform::ObjCClass& c) {
  // The type string is the Objective-C encoding of a method that returns void and takes self, the
  // selector and one object.
  c.addMethod("_returnKeyPressed:", platform::methodOf(&PSListController::_returnKeyPressed),
              "v@:@");
})

std::shared_ptr<const PSSpecifierList> PSListController::specifiers() {
  // An empty list is stored rather than null returned, because the table methods dereference the
  // result without a check.
  if (!specifiersSlot) specifiersSlot = std::make_shared<const PSSpecifierList>();
  return specifiersSlot;
}

void PSListController::reloadSpecifiers() {
  // The slot must be empty before the virtual call: an override that builds its rows only when the
  // slot is empty would otherwise hand back the old ones.
  specifiersSlot.reset();
  specifiers();
}

std::shared_ptr<platform::NSBundle> PSListController::bundle() const {
  return bundle_ ? bundle_ : platform::NSBundle::bundleForClass(objcClass());
}

void PSListController::loadView() {
  table_ = UIView::make<UITableView>(CGRectMake(0, 0, contentSize().width, contentSize().height));
  table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  setView(table_);
}

platform::Value PSListController::readPreferenceValue(const std::shared_ptr<PSSpecifier>& s) {
  return s ? s->valueForProperty("default") : platform::Value();
}

void PSListController::setPreferenceValue(const platform::Value&,
                                          const std::shared_ptr<PSSpecifier>&) {}

void PSListController::_returnKeyPressed(const platform::id&) {}

platform::Value PSListController::valueForSpecifier(const std::shared_ptr<PSSpecifier>& s) {
  if (!s || s->getter().empty()) return {};
  // The specifier holds its target weakly, so a target that is gone casts to null, just like one
  // that is no list controller, and the row reads as nothing.
  auto target = std::dynamic_pointer_cast<PSListController>(s->target());
  // The panes' getters are all readPreferenceValue:, which a list controller answers.
  if (!target || s->getter() != "readPreferenceValue:") return {};
  return target->readPreferenceValue(s);
}

bool PSListController::setValueForSpecifier(const platform::Value& value,
                                            const std::shared_ptr<PSSpecifier>& s) {
  if (!s || s->setter().empty()) return false;
  auto target = std::dynamic_pointer_cast<PSListController>(s->target());
  if (!target || s->setter() != "setPreferenceValue:specifier:") return false;
  target->setPreferenceValue(value, s);
  // True says that the setter was called, not that a value was kept: the base setPreferenceValue
  // ignores it.
  return true;
}

bool PSListController::performButtonAction(const std::shared_ptr<PSSpecifier>& s) {
  if (!s || s->buttonAction().empty()) return false;
  auto target = s->target();
  // The action is sent by selector name, so unlike the getter and setter it does not need a target
  // that is a list controller.
  return target && target->performSelector(s->buttonAction(), s);
}

std::shared_ptr<PSTableCell> PSListController::cellForSpecifier(
    const std::shared_ptr<PSSpecifier>& s) {
  if (!s) return nullptr;
  platform::ObjCClass* cls = s->classProperty("cellClass");
  std::shared_ptr<PSTableCell> cell;
  if (cls && cls->isSubclassOfClass(PSTableCell::class_())) {
    cell = std::dynamic_pointer_cast<PSTableCell>(cls->createInstance());
  }
  if (!cell) cell = std::make_shared<PSTableCell>();
  const long style = s->cellType() == PSButtonCell || s->cellType() == PSLinkCell
                         ? UITableViewCellStyleDefault
                         : UITableViewCellStyleValue1;
  if (!cell->initWithStyle(style, s->identifier(), s)) return nullptr;
  return cell;
}
