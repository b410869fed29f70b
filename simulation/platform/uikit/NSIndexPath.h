// A row's place in a table: its section and its row within the section.
#pragma once

struct NSIndexPath {
  long section = 0;
  long row = 0;
  static NSIndexPath indexPathForRow(long row, long section) { return NSIndexPath{section, row}; }
  friend bool operator==(const NSIndexPath&, const NSIndexPath&) = default;
};
