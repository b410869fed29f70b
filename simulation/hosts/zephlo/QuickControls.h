// Loading the quick controls as their hosts do: the tile's and the switch's bundles (principal
// class made, load-time code run) and the listener library through the injection layer.
// Each throws std::runtime_error with the reason when the deliverable can't be loaded.
#pragma once

#include <memory>
#include <string>

#include "platform/activator/LAActivator.h"
#include "platform/controlcenter/CCUIToggleModule.h"
#include "platform/flipswitch/FSSwitchDataSource.h"
#include "platform/foundation/NSBundle.h"

namespace zephlo::host {

inline constexpr const char* kTileBundlePath = "/Library/ControlCenter/Bundles/ZephloCC.bundle";
inline constexpr const char* kSwitchBundlePath = "/Library/Switches/ZephloSwitch.bundle";
inline constexpr const char* kListenerName = "com.tavrin.zephloxactivator";

struct LoadedBundle {
  std::shared_ptr<NSBundle> bundle;
  platform::id instance;
};
LoadedBundle loadPrincipal(const char* bundlePath);

std::shared_ptr<CCUIToggleModule> loadTileModule();
// The host shows the tile (asking for its glyph, which installs the tile's recogniser) and the
// user long-presses it: the recogniser reports `state`. False when the tile carries none.
bool pressTile(CCUIToggleModule& tile, long state);

// Registers the switch with the panel under its bundle's identifier, returned in `identifier`.
FSSwitchDataSource& loadSwitchSource(std::string& identifier);
// Loads the libraries meant for SpringBoard and returns the registered listener.
LAListener& loadActivatorListener();

}  // namespace zephlo::host
