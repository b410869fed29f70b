// The Flipswitch switch protocol, and the panel that shows switches. A switch's state is a
// 32-bit signed number: Off 0, On 1, Indeterminate -1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/NSObject.h"

using FSSwitchState = std::int32_t;
inline constexpr FSSwitchState FSSwitchStateOff = 0;
inline constexpr FSSwitchState FSSwitchStateOn = 1;
inline constexpr FSSwitchState FSSwitchStateIndeterminate = -1;

class FSSwitchDataSource {
 public:
  virtual ~FSSwitchDataSource() = default;
  virtual FSSwitchState stateForSwitchIdentifier(std::string_view switchIdentifier) = 0;
  virtual void applyStateForSwitchIdentifier(FSSwitchState newState,
                                             std::string_view switchIdentifier) = 0;
  virtual void applyAlternateActionForSwitchIdentifier(std::string_view switchIdentifier) {
    (void)switchIdentifier;
  }
};

// The process's panel. Told that a switch's state may have changed, it asks the switch's data
// source again and reports what it shows ("switch-refreshed" with the state).
class FSSwitchPanel {
 public:
  static FSSwitchPanel& sharedPanel();

  void registerDataSource(const std::shared_ptr<NSObject>& source, std::string identifier);
  FSSwitchDataSource* dataSourceForSwitchIdentifier(std::string_view identifier) const;
  void stateDidChangeForSwitchIdentifier(std::string_view identifier);

 private:
  std::map<std::string, std::shared_ptr<NSObject>, std::less<>> sources_;
};
