#include "platform/preferencesframework/PSListController.h"

#include "platform/preferencesframework/PSEditableTableCell.h"

PLATFORM_OBJC_IMPLEMENT(PSViewController, UIViewController, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(PSListController, PSViewController, [](platform::ObjCClass& c) {
  c.addMethod("_returnKeyPressed:", platform::methodOf(&PSListController::_returnKeyPressed),
              "v@:@");
})

std::shared_ptr<const PSSpecifierList> PSListController::specifiers() {
  if (!specifiersSlot) specifiersSlot = std::make_shared<const PSSpecifierList>();
  return specifiersSlot;
}

void PSListController::reloadSpecifiers() {
  specifiersSlot.reset();
  specifiers();
}

std::shared_ptr<NSBundle> PSListController::bundle() const {
  return bundle_ ? bundle_ : NSBundle::bundleForClass(objcClass());
}

void PSListController::loadView() {
  table_ = UIView::make<UITableView>(CGRectMake(0, 0, contentSize().width, contentSize().height));
  table_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  table_->setDataSource(self());
  table_->setDelegate(self());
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
  return true;
}

bool PSListController::performButtonAction(const std::shared_ptr<PSSpecifier>& s) {
  if (!s || s->buttonAction().empty()) return false;
  auto target = s->target();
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
  if (!cell && s->cellType() == PSEditTextCell) cell = std::make_shared<PSEditableTableCell>();
  if (!cell) cell = std::make_shared<PSTableCell>();
  const long style = s->cellType() == PSButtonCell || s->cellType() == PSLinkCell
                         ? UITableViewCellStyleDefault
                         : UITableViewCellStyleValue1;
  if (!cell->initWithStyle(style, s->identifier(), s)) return nullptr;
  if (auto editable = std::dynamic_pointer_cast<PSEditableTableCell>(cell)) {
    const platform::Value v = valueForSpecifier(s);
    if (editable->textField()) editable->textField()->setText(v.isString() ? v.asString() : "");
  }
  return cell;
}

namespace {
// The sections of a row list: for each, the indices of its rows (group rows excluded).
std::vector<std::vector<size_t>> sectionsOf(const PSSpecifierList& list) {
  std::vector<std::vector<size_t>> sections;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->cellType() == PSGroupCell) {
      sections.emplace_back();
    } else {
      if (sections.empty()) sections.emplace_back();
      sections.back().push_back(i);
    }
  }
  return sections;
}
}  // namespace

std::shared_ptr<PSSpecifier> PSListController::specifierAtIndexPath(NSIndexPath path) {
  auto list = specifiers();
  auto sections = sectionsOf(*list);
  if (path.section < 0 || static_cast<size_t>(path.section) >= sections.size()) return nullptr;
  const auto& rows = sections[static_cast<size_t>(path.section)];
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) return nullptr;
  return (*list)[rows[static_cast<size_t>(path.row)]];
}

std::optional<NSIndexPath> PSListController::indexPathForSpecifier(
    const std::shared_ptr<PSSpecifier>& specifier) {
  auto list = specifiers();
  auto sections = sectionsOf(*list);
  for (size_t s = 0; s < sections.size(); ++s) {
    for (size_t r = 0; r < sections[s].size(); ++r) {
      if ((*list)[sections[s][r]] == specifier) {
        return NSIndexPath{static_cast<long>(s), static_cast<long>(r)};
      }
    }
  }
  return std::nullopt;
}

long PSListController::numberOfSectionsInTableView(UITableView&) {
  return static_cast<long>(sectionsOf(*specifiers()).size());
}

long PSListController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  auto sections = sectionsOf(*specifiers());
  if (section < 0 || static_cast<size_t>(section) >= sections.size()) return 0;
  return static_cast<long>(sections[static_cast<size_t>(section)].size());
}

std::shared_ptr<UITableViewCell> PSListController::tableViewCellForRowAtIndexPath(
    UITableView&, NSIndexPath indexPath) {
  return cellForSpecifier(specifierAtIndexPath(indexPath));
}
