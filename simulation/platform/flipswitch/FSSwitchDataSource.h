// The Flipswitch switch protocol. A switch's state is a 32-bit signed number: Off 0, On 1,
// Indeterminate -1.
#pragma once

#include <cstdint>
#include <string_view>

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
