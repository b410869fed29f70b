// The device root: the one directory under which every absolute device path of the system
// ("/var/mobile/Library/Preferences/...", "/Library/PreferenceBundles/...") is resolved.
//
// Code keeps the device's paths as they stand and asks devicePath() for the file to open. Only
// this piece knows where the root is. The root is set once by the host (or a test) before any
// deliverable runs; until then it is "/", as on the device itself. Files are opened beneath the
// directory that was at the root's path when it was set (RootedPath.h), as a chroot holds on to
// its directory: one moved or made anew at that path later is not the process's root until the
// host says so (reopenDeviceRoot).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"

namespace platform {

void setDeviceRoot(const std::filesystem::path& root);
const std::filesystem::path& deviceRoot();
// The root directory as opened (O_PATH) when it was set; -1 when it could not be opened then.
int deviceRootDescriptor();
// Takes the directory now at the root's path as the root, in place of the one opened before (a
// root removed and made again). The descriptor keeps its number, so code using it on another
// thread never finds it closed. An Error, and the old root kept, when no directory is there.
Expected<void> reopenDeviceRoot();
// Whether the directory at the root's path is still the one opened as the root.
bool deviceRootInPlace();

// Maps a device path to the file under the root. The path is normalised lexically and can't
// climb out of the root: "/../etc" maps to <root>/etc.
std::filesystem::path devicePath(std::string_view path);

// The device path of a file under the root, or the path unchanged when it lies outside.
std::string devicePathOf(const std::filesystem::path& hostPath);

}  // namespace platform
