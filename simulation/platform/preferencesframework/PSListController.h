// A settings pane that is a list of rows (specifiers), as the Settings app shows it.
//
// The row list lives in the specifier slot (`specifiersSlot`): `specifiers()` returns it, and a
// subclass that builds its rows fills it on first request; `reloadSpecifiers` empties it and
// asks again. The framework fills a row through the row's getter on its target, calls the
// setter when the user changes it, and sends a button row's action to its target with the row.
// The view is a table view (`table`), made in loadView.
//
// Main thread only. Overrides call the inherited implementation first.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/NSBundle.h"
#include "platform/preferencesframework/PSSpecifier.h"
#include "platform/preferencesframework/PSTableCell.h"
#include "platform/preferencesframework/PSViewController.h"
#include "platform/uikit/NSIndexPath.h"
#include "platform/uikit/UITableView.h"

// The list controller is its table's data source and delegate, as in the framework: one section
// per group row (rows before the first group form a section of their own).
class PSListController : public PSViewController,
                         public UITableViewDataSource,
                         public UITableViewDelegate {
  PLATFORM_OBJC_CLASS(PSListController)
 public:
  // The rows. The base returns what the slot holds (an empty list when nothing does).
  virtual std::shared_ptr<const PSSpecifierList> specifiers();
  void reloadSpecifiers();

  // The bundle the pane belongs to: the one its class was loaded from, unless the loader set it.
  std::shared_ptr<NSBundle> bundle() const;
  void setBundle(std::shared_ptr<NSBundle> bundle) { bundle_ = std::move(bundle); }

  std::shared_ptr<UITableView> table() const { return table_; }
  void loadView() override;

  // The default getter and setter: the row's "default" property, and nothing.
  virtual platform::Value readPreferenceValue(const std::shared_ptr<PSSpecifier>& specifier);
  virtual void setPreferenceValue(const platform::Value& value,
                                  const std::shared_ptr<PSSpecifier>& specifier);
  // The return key of a text field was pressed.
  virtual void _returnKeyPressed(const platform::id& notification);
  // The Settings app is about to unload the bundle's panes.
  virtual void _unloadBundleControllers() {}

  // What the framework does with a row, as a host drives it:
  // the row's value through its getter (nothing when the target does not answer it),
  platform::Value valueForSpecifier(const std::shared_ptr<PSSpecifier>& specifier);
  // the new value through its setter (false when the target does not answer it),
  bool setValueForSpecifier(const platform::Value& value,
                            const std::shared_ptr<PSSpecifier>& specifier);
  // a tap on a button row (false when it has no action its target answers),
  bool performButtonAction(const std::shared_ptr<PSSpecifier>& specifier);
  // the cell that shows the row, made from its "cellClass" or its cell type, a text field
  // holding the row's value.
  std::shared_ptr<PSTableCell> cellForSpecifier(const std::shared_ptr<PSSpecifier>& specifier);

  // Rows by place in the table: the group rows head the sections and are not rows themselves.
  std::shared_ptr<PSSpecifier> specifierAtIndexPath(NSIndexPath path);
  std::optional<NSIndexPath> indexPathForSpecifier(const std::shared_ptr<PSSpecifier>& specifier);

  long numberOfSectionsInTableView(UITableView& table) override;
  long tableViewNumberOfRowsInSection(UITableView& table, long section) override;
  std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                  NSIndexPath indexPath) override;

 protected:
  std::shared_ptr<const PSSpecifierList> specifiersSlot;

 private:
  std::shared_ptr<NSBundle> bundle_;
  std::shared_ptr<UITableView> table_;
};
