// How the code-injection layer loads libraries into a process: every library in
// /Library/MobileSubstrate/DynamicLibraries whose filter plist names the process's bundle
// identifier (Filter > Bundles) is loaded when the process starts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LoadedLibrary {
  std::string path;  // device path of the .dylib
  bool loaded;
  std::string error;  // why not, when !loaded
};

// Loads the libraries meant for the process; returns what it found and did.
std::vector<LoadedLibrary> loadSubstrateLibraries(std::string_view processBundleIdentifier);

}  // namespace platform
