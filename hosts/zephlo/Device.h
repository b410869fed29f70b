// The simulated device that a zephlo command runs against: its root directory, with the built
// deliverables installed into it, and the process's notify centre on that root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zephlo::host {

// --root, else $ZEPHLO_ROOT, else $XDG_DATA_HOME/zephlo/device (~/.local/share/zephlo/device).
std::filesystem::path chooseDeviceRoot(const std::optional<std::string>& rootOption);

// Where the build (or the installation) staged the deliverables in the device layout.
std::filesystem::path stagedDeviceTree();

// Installs, as a package manager would, every staged file that the root lacks or has in an
// older build. Files are replaced by rename, so a process that has a deliverable loaded keeps
// its copy. Returns an error text, or nothing on success.
std::optional<std::string> installDeliverables(const std::filesystem::path& root);

// Makes the root this process's device: device paths resolve under it and signals go to and
// come from the processes on it. Returns an error text when the root can't be used.
std::optional<std::string> openDevice(const std::filesystem::path& root);

}  // namespace zephlo::host
