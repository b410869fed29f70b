// The general pasteboard: the last value put on it, by type. Setting it is reported as a
// "pasteboard" effect.
#pragma once

#include <map>
#include <string>

class UIPasteboard {
 public:
  static UIPasteboard& generalPasteboard();
  void setValue(const std::string& value, const std::string& pasteboardType);
  // The value of a type, or "" when there is none.
  std::string valueForPasteboardType(const std::string& pasteboardType) const;

 private:
  std::map<std::string, std::string> items_;
};
