#include "platform/substrate/SubstrateLoader.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/DeviceRoot.h"
#include "platform/base/DirectoryListing.h"
#include "platform/foundation/NSBundle.h"
#include "platform/plist/PropertyListFile.h"

namespace platform {
namespace {
constexpr const char* kLibraryDirectory = "/Library/MobileSubstrate/DynamicLibraries";

bool filterNames(const Dictionary& filter, std::string_view bundleIdentifier) {
  const Value* f = find(filter, "Filter");
  if (!f || !f->isDictionary()) return false;
  const Value* bundles = find(f->asDictionary(), "Bundles");
  if (!bundles || !bundles->isArray()) return false;
  return std::any_of(bundles->asArray().begin(), bundles->asArray().end(), [&](const Value& b) {
    return b.isString() && b.asString() == bundleIdentifier;
  });
}
}  // namespace

std::vector<LoadedLibrary> loadSubstrateLibraries(std::string_view processBundleIdentifier) {
  std::vector<LoadedLibrary> out;
  std::vector<std::filesystem::path> filters;
  const auto directory = devicePath(kLibraryDirectory);
  for (const auto& entry : listDirectory(directory).value_or(std::vector<DirectoryEntry>{})) {
    const std::filesystem::path p = directory / entry.name;
    if (p.extension() == ".plist") filters.push_back(p);
  }
  std::sort(filters.begin(), filters.end());  // a stable order, as the directory gives none
  for (const auto& filter : filters) {
    const std::string stem = filter.stem().string();
    const std::string devicePathText = std::string(kLibraryDirectory) + "/" + stem + ".dylib";
    if (!filterNames(
            readDictionary(std::string(kLibraryDirectory) + "/" + filter.filename().string()),
            processBundleIdentifier)) {
      continue;
    }
    auto handle = loadModule(devicePath(devicePathText));
    out.push_back(
        {devicePathText, handle.hasValue(), handle ? Error{} : std::move(handle).error()});
  }
  return out;
}

}  // namespace platform
