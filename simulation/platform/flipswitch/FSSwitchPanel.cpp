#include "platform/flipswitch/FSSwitchPanel.h"

#include "platform/base/Effects.h"

FSSwitchPanel& FSSwitchPanel::sharedPanel() {
  static FSSwitchPanel panel;
  return panel;
}

void FSSwitchPanel::registerDataSource(const std::shared_ptr<NSObject>& source,
                                       std::string identifier) {
  sources_.insert_or_assign(std::move(identifier), source);
}

FSSwitchDataSource* FSSwitchPanel::dataSourceForSwitchIdentifier(
    std::string_view identifier) const {
  auto it = sources_.find(identifier);
  return it == sources_.end() ? nullptr : dynamic_cast<FSSwitchDataSource*>(it->second.get());
}

void FSSwitchPanel::stateDidChangeForSwitchIdentifier(std::string_view identifier) {
  platform::effect::SwitchRefreshed refreshed{std::string(identifier), std::nullopt};
  if (auto* source = dataSourceForSwitchIdentifier(identifier)) {
    refreshed.state = static_cast<int>(source->stateForSwitchIdentifier(identifier));
  }
  platform::reportEffect(refreshed);
}
