#include "platform/foundation/NSBundle.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/DirectoryListing.h"
#include "platform/base/RootedPath.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/StringsFile.h"
#include "platform/runtime/LoadTime.h"
#include "platform/runtime/ObjCClass.h"

namespace platform {
namespace {

std::vector<std::string>& languagesStorage() {
  static std::vector<std::string> languages{"en"};
  return languages;
}

// Bundles by host path, so that a test that moves the device root gets fresh ones.
std::map<std::string, std::shared_ptr<NSBundle>>& bundleCache() {
  static std::map<std::string, std::shared_ptr<NSBundle>> cache;
  return cache;
}

bool looksLikePropertyList(std::string_view bytes) {
  if (bytes.starts_with("bplist")) return true;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\n' ||
                            bytes.front() == '\r' || bytes.front() == '\t')) {
    bytes.remove_prefix(1);
  }
  return bytes.starts_with("<?xml") || bytes.starts_with("<plist") ||
         bytes.starts_with("<!DOCTYPE");
}

std::optional<Dictionary> parseTable(std::string_view bytes) {
  if (!looksLikePropertyList(bytes)) return parseStringsText(bytes);
  auto value = parsePropertyList(bytes);
  if (!value || !value->isDictionary()) return std::nullopt;
  Dictionary out;
  for (auto& [k, v] : value->asDictionary()) {
    if (v.isString()) out.emplace(k, v);
  }
  return out;
}

std::string languageCode(std::string_view tag) {
  auto cut = tag.find_first_of("-_");
  return std::string(tag.substr(0, cut));
}

ModuleCheck& moduleCheck() {
  static ModuleCheck check;
  return check;
}

ModuleRepair& moduleRepair() {
  static ModuleRepair repair;
  return repair;
}

// Whether the host put back a file of its own that was missing or not a file, so that looking
// again may find it.
bool repaired(const std::filesystem::path& hostPath) {
  const int e = errno;
  const bool again = moduleRepair() && moduleRepair()(hostPath);
  errno = e;
  return again;
}

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool isFile(const std::filesystem::path& hostPath) {
  auto fd = openUnderRoot(hostPath, O_PATH);
  struct stat st {};
  return fd && ::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens a module as the regular file it must be, or says why it is none. O_NONBLOCK: a FIFO or a
// device in the module's place is found out, not waited on.
Expected<UniqueFd> openRegularFile(const std::filesystem::path& hostPath, struct stat& st) {
  ZEPHLO_TRY_ASSIGN(UniqueFd fd, openUnderRoot(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (::fstat(fd.get(), &st) != 0) {
    const int e = errno;
    return errorFromErrno(e, hostPath.string());
  }
  if (!S_ISREG(st.st_mode)) {
    const std::string kind = kindOf(st.st_mode);
    return Error{hostPath.string(),
                 kind == "not a regular file" ? kind : "not a regular file (" + kind + ")"};
  }
  return fd;
}

}  // namespace

void setModuleCheck(ModuleCheck check, ModuleRepair repair) {
  moduleCheck() = std::move(check);
  moduleRepair() = std::move(repair);
}

Expected<void*> loadModule(const std::filesystem::path& hostPath) {
  const std::string shown = devicePathOf(hostPath);
  // Every failure names the module by its device path.
  auto failed = [&](Error error) {
    error.path = shown;
    return error;
  };
  struct stat st {};
  auto opened = openRegularFile(hostPath, st);
  if (!opened && repaired(hostPath)) opened = openRegularFile(hostPath, st);
  if (!opened) return failed(std::move(opened).error());
  UniqueFd fd = std::move(opened).value();
  if (const ModuleCheck& check = moduleCheck()) {
    auto checked = check(hostPath, std::move(fd), st);
    if (!checked) return failed(std::move(checked).error());
    fd = std::move(checked).value();
  }
  // By the process's own id rather than "self", so that a debugger or a symboliser reading the
  // loaded module's name finds the same file.
  const std::string loaded =
      "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd.get());
  ::dlerror();
  void* handle = ::dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle && loadTimeFailed()) {
    // This module's set-up, or an earlier one's, stopped for lack of memory: none is used.
    return failed(Error{{}, "out of memory while a module set itself up", ENOMEM});
  }
  if (!handle) {
    const char* why = ::dlerror();
    std::string error = why ? why : "cannot load " + shown;
    replaceAll(error, loaded, shown);
    // The loader ran out of memory part way (its lookup tables, a copy of a name): what it did
    // of the module before is not known, so it counts as a set-up that stopped, and no module is
    // used after it.
    if (error.find("cannot allocate") != std::string::npos ||
        error.find("out of memory") != std::string::npos ||
        error.find(std::strerror(ENOMEM)) != std::string::npos) {
      noteLoadTimeFailure();
      return failed(Error{{}, "out of memory while loading: " + error, ENOMEM});
    }
    return failed(Error{{}, std::move(error)});
  }
  static std::mutex mutex;
  static std::vector<UniqueFd> keptOpen;
  std::lock_guard<std::mutex> lock(mutex);
  keptOpen.push_back(std::move(fd));
  return handle;
}

void setPreferredLanguages(std::vector<std::string> languages) {
  languagesStorage() = std::move(languages);
}

const std::vector<std::string>& preferredLanguages() { return languagesStorage(); }

}  // namespace platform

using namespace platform;

NSBundle::NSBundle(std::string devicePathText) : path_(std::move(devicePathText)) {
  info_ = readDictionary(path_ + "/Info.plist");
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(std::string_view devicePathText) {
  const auto host = devicePath(devicePathText);
  if (!openUnderRoot(host, O_PATH | O_DIRECTORY) &&
      !(repaired(host) && openUnderRoot(host, O_PATH | O_DIRECTORY))) {
    return nullptr;
  }
  auto& cache = bundleCache();
  auto it = cache.find(host.string());
  if (it != cache.end()) return it->second;
  auto bundle = std::make_shared<NSBundle>(devicePathOf(host));
  cache.emplace(host.string(), bundle);
  return bundle;
}

std::shared_ptr<NSBundle> NSBundle::bundleForClass(const ObjCClass& cls) {
  Dl_info info{};
  void* linkMap = nullptr;
  if (::dladdr1(&cls, &info, &linkMap, RTLD_DL_LINKMAP) == 0) return nullptr;
  // A bundle's executable is loaded by descriptor, so its module is known by its link map.
  for (const auto& [host, bundle] : bundleCache()) {
    if (bundle->linkMap_ && bundle->linkMap_ == linkMap) return bundle;
  }
  if (!info.dli_fname) return nullptr;
  std::filesystem::path module = info.dli_fname;
  std::filesystem::path dir = module.parent_path();
  if (dir.extension() != ".bundle") return nullptr;
  return bundleWithPath(devicePathOf(std::filesystem::absolute(dir)));
}

Value NSBundle::objectForInfoDictionaryKey(std::string_view key) const {
  const Value* v = find(info_, key);
  return v ? *v : Value();
}

std::string NSBundle::bundleIdentifier() const {
  const Value* v = find(info_, "CFBundleIdentifier");
  return v && v->isString() ? v->asString() : std::string();
}

bool NSBundle::load() {
  if (handle_) return true;
  std::string executable;
  if (const Value* v = find(info_, "CFBundleExecutable"); v && v->isString()) {
    executable = v->asString();
  } else {
    executable = std::filesystem::path(path_).stem().string();
  }
  const std::string executablePath = path_ + "/" + executable;
  auto loaded = loadModule(devicePath(executablePath));
  if (!loaded) {
    loadError_ = std::move(loaded).error();
    loadError_.path = executablePath;
    return false;
  }
  handle_ = *loaded;
  ::dlinfo(handle_, RTLD_DI_LINKMAP, &linkMap_);
  loadError_ = Error{};
  return true;
}

ObjCClass* NSBundle::loadPrincipalClass() {
  if (!load()) return nullptr;
  const Value* v = find(info_, "NSPrincipalClass");
  if (!v || !v->isString()) {
    loadError_ = Error{{}, path_ + "/Info.plist names no principal class (NSPrincipalClass)"};
    return nullptr;
  }
  ObjCClass* cls = ObjCClass::named(v->asString());
  if (!cls) loadError_ = Error{path_, "its executable registers no class named " + v->asString()};
  return cls;
}

ObjCClass* NSBundle::principalClass() {
  if (ObjCClass* cls = loadPrincipalClass()) return cls;
  // An Info.plist changed or lost since it was installed names no class, or another executable:
  // the host puts back its own, and the bundle is read again.
  const std::string infoPath = path_ + "/Info.plist";
  if (!repaired(devicePath(infoPath))) return nullptr;
  info_ = readDictionary(infoPath);
  return loadPrincipalClass();
}

void* NSBundle::functionPointerForName(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

const std::vector<std::string>& NSBundle::localizations() const {
  if (localizations_) return *localizations_;
  auto listed = listDirectory(devicePath(path_));
  if (!listed) {
    static const std::vector<std::string> kNone;
    return kNone;
  }
  std::vector<std::string> out;
  constexpr std::string_view kSuffix = ".lproj";
  for (const auto& entry : *listed) {
    const std::string_view name = entry.name;
    if (entry.isDirectory && name.size() > kSuffix.size() && name.ends_with(kSuffix))
      out.emplace_back(name.substr(0, name.size() - kSuffix.size()));
  }
  std::sort(out.begin(), out.end());
  return localizations_.emplace(std::move(out));
}

std::string NSBundle::preferredLocalization() const {
  const auto& available = localizations();
  if (available.empty()) return {};
  auto has = [&](const std::string& l) {
    return std::find(available.begin(), available.end(), l) != available.end();
  };
  for (const auto& lang : preferredLanguages()) {
    if (has(lang)) return lang;
    const auto code = languageCode(lang);
    if (has(code)) return code;
  }
  if (const Value* v = find(info_, "CFBundleDevelopmentRegion"); v && v->isString()) {
    if (has(v->asString())) return v->asString();
  }
  for (const char* fallback : {"en", "Base"}) {
    if (has(fallback)) return fallback;
  }
  return available.front();
}

const Dictionary* NSBundle::table(const std::string& localization, std::string_view name) const {
  auto key = std::make_pair(localization, std::string(name));
  auto it = tables_.find(key);
  if (it == tables_.end()) {
    std::string file = path_ + "/" + localization + ".lproj/" + std::string(name) + ".strings";
    std::optional<Dictionary> parsed;
    if (auto bytes = readWholeFile(devicePath(file))) parsed = parseTable(*bytes);
    it = tables_.emplace(std::move(key), std::move(parsed)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::string NSBundle::localizedStringForKey(std::string_view key, std::string_view value,
                                            std::string_view tableName) const {
  const std::string localization = preferredLocalization();
  if (!localization.empty()) {
    if (const Dictionary* t = table(localization, tableName.empty() ? "Localizable" : tableName)) {
      if (const Value* v = find(*t, key); v && v->isString()) return v->asString();
    }
  }
  return std::string(value.empty() ? key : value);
}

std::optional<std::string> NSBundle::pathForResource(std::string_view name,
                                                     std::string_view type) const {
  std::string file(name);
  if (!type.empty()) file += "." + std::string(type);
  std::vector<std::string> candidates;
  if (auto l = preferredLocalization(); !l.empty()) {
    candidates.push_back(path_ + "/" + l + ".lproj/" + file);
  }
  candidates.push_back(path_ + "/" + file);
  for (const auto& c : candidates) {
    if (isFile(devicePath(c))) return c;
  }
  return std::nullopt;
}
