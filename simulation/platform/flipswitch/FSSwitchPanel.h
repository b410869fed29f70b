// The process's panel. Told that a switch's state may have changed, it asks the switch's data
// source again and reports what it shows ("switch-refreshed" with the state).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/flipswitch/FSSwitchDataSource.h"
#include "platform/runtime/NSObject.h"

class FSSwitchPanel {
 public:
  static FSSwitchPanel& sharedPanel();

  void registerDataSource(const std::shared_ptr<NSObject>& source, std::string identifier);
  FSSwitchDataSource* dataSourceForSwitchIdentifier(std::string_view identifier) const;
  void stateDidChangeForSwitchIdentifier(std::string_view identifier);

 private:
  std::map<std::string, std::shared_ptr<NSObject>, std::less<>> sources_;
};
