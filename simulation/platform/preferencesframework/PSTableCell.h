// The cells of settings panes. A PSTableCell is made for one row (its specifier), shows the
// row's label, icon and, in the subtitle cell classes, its "cellSubtitleText".
//
// The framework makes a row's cell from its "cellClass" property when it names a PSTableCell
// class, else from the class that fits the row's cell type.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/preferencesframework/PSSpecifier.h"
#include "platform/uikit/UITableViewCell.h"

class PSTableCell : public UITableViewCell {
  PLATFORM_OBJC_CLASS(PSTableCell)
 public:
  // The cell type a cell class name stands for ("PSButtonCell" is 13); PSGroupCell (0) for a
  // name the framework does not know.
  static long cellTypeFromString(std::string_view name);

  // initWithStyle:reuseIdentifier:specifier:. Returns false when the cell can't be made.
  virtual bool initWithStyle(long style, std::string reuseIdentifier,
                             std::shared_ptr<PSSpecifier> specifier);
  using UITableViewCell::initWithStyle;

  std::shared_ptr<PSSpecifier> specifier() const { return specifier_; }
  // Shows the row's name and icon (done when the cell is made).
  void refreshCellContents();

 protected:
  // The subtitle cells' initialiser: subtitle style, the second line from "cellSubtitleText".
  bool initWithSubtitle(std::string reuseIdentifier, std::shared_ptr<PSSpecifier> specifier);

 private:
  std::shared_ptr<PSSpecifier> specifier_;
};
