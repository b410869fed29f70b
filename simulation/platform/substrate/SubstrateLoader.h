// How the code-injection layer loads libraries into a process: every library in
// /Library/MobileSubstrate/DynamicLibraries whose filter plist names the process's bundle
// identifier (Filter > Bundles) is loaded when the process starts. Each library is loaded as
// NSBundle.h's loadModule loads a module: one that is not a regular file (a FIFO, a directory)
// is skipped with its reason, and the others still load.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Expected.h"

namespace platform {

struct LoadedLibrary {
  std::string path;  // device path of the .dylib
  bool loaded;
  Error error;  // why not, when !loaded
};

// Loads the libraries meant for the process; returns what it found and did.
std::vector<LoadedLibrary> loadSubstrateLibraries(std::string_view processBundleIdentifier);

}  // namespace platform
