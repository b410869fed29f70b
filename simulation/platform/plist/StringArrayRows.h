// A view controller whose rows, in section 0, are the elements of a StringArrayViews, one per
// row, each shown as text(i): a host that prints every row reads them here instead of asking the
// table for a cell each.
#pragma once

#include "platform/plist/StringArrayViews.h"

namespace platform {

class __attribute__((visibility("default"))) StringArrayRows {
 public:
  // nullptr when no rows are shown.
  virtual const StringArrayViews* rowTexts() const = 0;

 protected:
  virtual ~StringArrayRows();
};

}  // namespace platform
