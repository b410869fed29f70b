// Bundles: a directory with an Info.plist, an executable that can be loaded, localised string
// tables and resources.
//
// Paths given and returned are device paths, resolved inside the device root (RootedPath.h).
// Loading a bundle dlopens its executable, which runs the module's load-time code and registers
// its classes; the principal class is then found by the name in Info.plist. Bundles are made
// once per path and live as long as the process.
//
// Every module (a bundle's executable, a library the injection layer loads) is loaded by
// loadModule: opened without waiting (a FIFO there must not hang the process), refused unless a
// regular file, shown to the host's module check, and dlopened through its descriptor, so that
// the file checked is the file loaded.
//
// Localisation picks the bundle's localisation that best matches the preferred languages, else
// its development region ("en" when it names none); a key missing there gives the value passed
// in, or the key itself. Tables are the text form of .strings files, or property lists.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/UniqueFd.h"
#include "platform/base/Value.h"

namespace platform {

class ObjCClass;

// The host's check of a module about to be loaded: it gets the module's host path, the regular
// file opened for it and that file's fstat, and returns the descriptor to load (the same, or
// another after putting the right file in place), or an Error saying why not. The repair is asked
// when a bundle's directory or a module is missing, or a bundle's Info.plist names no class it has:
// it puts back what should be there, and says whether to look again. Without them, every regular
// file loads and nothing is put back.
using ModuleCheck = std::function<Expected<UniqueFd>(
    const std::filesystem::path& hostPath, UniqueFd opened, const struct stat& openedStat)>;
using ModuleRepair = std::function<bool(const std::filesystem::path& hostPath)>;
void setModuleCheck(ModuleCheck check, ModuleRepair repair = {});

// Loads the module at a host path (see above). The dlopen handle, or an Error whose reason says
// why not ("not a regular file (a FIFO)", the loader's own reason, the check's) and whose path is
// the module's device path; paths in the reason are device paths too. A loaded module's
// descriptor stays open as long as the process, which never unloads it.
Expected<void*> loadModule(const std::filesystem::path& hostPath);

// The user's preferred languages, most preferred first (NSLocale preferredLanguages). The host
// sets them for the device it plays; the default is English alone.
void setPreferredLanguages(std::vector<std::string> languages);
const std::vector<std::string>& preferredLanguages();

}  // namespace platform

// Global, as on the device.
class NSBundle {
 public:
  // The bundle at a device path; nullptr when no directory is there.
  static std::shared_ptr<NSBundle> bundleWithPath(std::string_view devicePath);
  // The bundle whose executable holds the class; nullptr for a class of no loaded bundle.
  static std::shared_ptr<NSBundle> bundleForClass(const platform::ObjCClass& cls);

  const std::string& bundlePath() const { return path_; }
  const platform::Dictionary& infoDictionary() const { return info_; }
  platform::Value objectForInfoDictionaryKey(std::string_view key) const;
  std::string bundleIdentifier() const;

  // Loads the executable named by CFBundleExecutable (or the bundle's name). Returns whether it
  // is loaded; loadError() says why not.
  bool load();
  bool isLoaded() const { return handle_ != nullptr; }
  // Why the last load or look for the principal class failed (describe() reads it whole); an
  // Error with no reason while none has.
  const platform::Error& loadError() const { return loadError_; }
  // Loads the bundle and returns the class named by NSPrincipalClass; nullptr when either fails,
  // loadError() saying why. On a failure the repair (setModuleCheck) is asked for the
  // Info.plist, and a bundle put back is read and loaded again.
  platform::ObjCClass* principalClass();

  // CFBundleGetFunctionPointerForName: a function the loaded executable exports, or nullptr.
  void* functionPointerForName(const char* name) const;

  // The lproj names the bundle carries ("en", "ja", ...), listed once: like its tables, they
  // are what the bundle was when first asked (a listing that failed is tried again).
  const std::vector<std::string>& localizations() const;
  // The localisation used for the current preferred languages.
  std::string preferredLocalization() const;
  std::string localizedStringForKey(std::string_view key, std::string_view value = {},
                                    std::string_view table = {}) const;

  // Device path of resource name.type in the bundle (the preferred lproj first, then the
  // bundle's top level); nullopt when there is none.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

  explicit NSBundle(std::string devicePath);

 private:
  platform::ObjCClass* loadPrincipalClass();
  const platform::Dictionary* table(const std::string& localization, std::string_view name) const;

  std::string path_;
  platform::Dictionary info_;
  void* handle_ = nullptr;
  void* linkMap_ = nullptr;  // the loaded executable's, for bundleForClass
  platform::Error loadError_;
  // Every localised string asks for them; listing the bundle for each would list it per row.
  mutable std::optional<std::vector<std::string>> localizations_;
  // (localization, table) -> strings; nullopt cached for a missing or unreadable table.
  mutable std::map<std::pair<std::string, std::string>, std::optional<platform::Dictionary>>
      tables_;
};
