/*
 * Keeps one process-wide board and reports each write after storing it, so the new value is
 * already readable by then.
 */
#include "platform/uikit/UIPasteboard.h"

#include "platform/base/Effects.h"

UIPasteboard& UIPasteboard::generalPasteboard() {
  static UIPasteboard board;
  return board;
}

void UIPasteboard::setValue(const std::string& value, const std::string& type) {
  // One item at a time, as setValue:forPasteboardType: replaces what was there.
  items_.clear();
  items_[type] = value;
  platform::reportEffect(platform::effect::PasteboardSet{type, value});
}

std::string UIPasteboard::valueForPasteboardType(const std::string& type) const {
  // A lookup with find adds no entry; a stored empty string reads the same as a missing type.
  auto it = items_.find(type);
  return it == items_.end() ? std::string() : it->second;
}
