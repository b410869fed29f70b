// File existence tests and removal on device paths (the platform's NSFileManager), resolved
// inside the device root (RootedPath.h): a symlink at the path is removed, never what it names.
//
// Removal reports a "file-removed" effect with its outcome; the caller decides whether a failure
// matters (the system ignores it).
#pragma once

#include <string_view>

// Global, as on the device.
class NSFileManager {
 public:
  static NSFileManager& defaultManager();

  bool fileExistsAtPath(std::string_view devicePath) const;
  bool removeItemAtPath(std::string_view devicePath);
};
