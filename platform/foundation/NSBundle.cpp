/*
 * Finds bundle directories on the device, loads their code and looks up their localised texts and
 * resources. bundleWithPath gives out one shared bundle per host directory, and bundleForClass
 * ends in it too. Info.plist is read once, at construction; functionPointerForName finds nothing
 * until load has succeeded, while principalClass loads by itself. Text and resource lookups first
 * pick one localization from the process-wide language list, then read from its .lproj directory.
 */
#include "foundation/NSBundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/DirectoryListing.h"
#include "foundation/PropertyListCodec.h"
#include "foundation/PropertyListFile.h"
#include "foundation/StringsFile.h"
#include "runtime/ObjCClass.h"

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

// The byte order mark must go before the white space, since it can only come first. So "\n<?xml"
// is a property list, while "key" = "value"; is taken for strings text.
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

// Entries that are not texts are dropped, so a later lookup treats them as missing. A property
// list that can't be read or has no dictionary on top gives nullopt.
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

// "pt-BR" and "pt_BR" give "pt"; without a separator the cut is npos and the whole tag is kept.
std::string languageCode(std::string_view tag) {
  auto cut = tag.find_first_of("-_");
  return std::string(tag.substr(0, cut));
}

}  // namespace

// Takes effect at the next lookup even in bundles already made, because preferredLocalization
// works its answer out anew each time.
void setPreferredLanguages(std::vector<std::string> languages) {
  languagesStorage() = std::move(languages);
}

const std::vector<std::string>& preferredLanguages() { return languagesStorage(); }

NSBundle::NSBundle(std::string devicePathText) : path_(std::move(devicePathText)) {
  info_ = readDictionary(path_ + "/Info.plist");
}

// The directory is checked before the cache, so a bundle whose directory has gone gives null even
// when cached. The cache keeps its bundles alive, and a later edit of Info.plist is not seen
// through them.
std::shared_ptr<NSBundle> NSBundle::bundleWithPath(std::string_view devicePathText) {
  const auto host = devicePath(devicePathText);
  std::error_code ec;
  if (!std::filesystem::is_directory(host, ec)) return nullptr;
  auto& cache = bundleCache();
  auto it = cache.find(host.string());
  if (it != cache.end()) return it->second;
  auto bundle = std::make_shared<NSBundle>(devicePathOf(host));
  cache.emplace(host.string(), bundle);
  return bundle;
}

// dladdr names the module whose memory holds the class object. That module must lie directly in a
// .bundle directory: Foo.bundle/Foo is found, Foo.bundle/bin/Foo is not.
std::shared_ptr<NSBundle> NSBundle::bundleForClass(const ObjCClass& cls) {
  Dl_info info{};
  if (::dladdr(&cls, &info) == 0 || !info.dli_fname) return nullptr;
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
    // "Foo.bundle" without a CFBundleExecutable text loads "Foo".
    executable = std::filesystem::path(path_).stem().string();
  }
  const auto host = devicePath(path_ + "/" + executable);
  ::dlerror();
  // RTLD_NOW makes an unresolved symbol fail here, where loadError_ can tell why, not at its first
  // call.
  handle_ = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    loadError_ = why ? why : "cannot load " + host.string();
    return false;
  }
  loadError_.clear();
  return true;
}

ObjCClass* NSBundle::principalClass() {
  if (!load()) return nullptr;
  const Value* v = find(info_, "NSPrincipalClass");
  if (!v || !v->isString()) return nullptr;
  return ObjCClass::named(v->asString());
}

void* NSBundle::functionPointerForName(const char* name) const {
  // glibc takes a null handle as RTLD_DEFAULT and would search the whole process, hence the check.
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::vector<std::string> NSBundle::localizations() const {
  std::vector<std::string> out;
  constexpr std::string_view kSuffix = ".lproj";
  for (const auto& entry :
       listDirectory(devicePath(path_)).value_or(std::vector<DirectoryEntry>{})) {
    const std::string_view name = entry.name;
    // The strict size check leaves out a directory named just ".lproj", which would give an empty
    // name.
    if (entry.isDirectory && name.size() > kSuffix.size() && name.ends_with(kSuffix))
      out.emplace_back(name.substr(0, name.size() - kSuffix.size()));
  }
  // Directory order is arbitrary; sorting makes preferredLocalization's last resort, the first
  // entry, predictable.
  std::sort(out.begin(), out.end());
  return out;
}

// Each language is tried in full and then by its code before the next one: with "de-AT", "fr"
// preferred and "de", "fr" available, the answer is "de". Empty only when the bundle has no
// localizations.
std::string NSBundle::preferredLocalization() const {
  const auto available = localizations();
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
    // A failed read is stored as well, so a missing table is tried once and a file added later is
    // not noticed.
    it = tables_.emplace(std::move(key), std::move(parsed)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Only the chosen localization is searched: a key missing there gives the caller's value, or the
// key itself when that is empty, not another language's text.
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

// The localised file wins over the one at the bundle's top. The result is a device path, and a
// directory of that name does not count.
std::optional<std::string> NSBundle::pathForResource(std::string_view name,
                                                     std::string_view type) const {
  std::string file(name);
  if (!type.empty()) file += "." + std::string(type);
  std::vector<std::string> candidates;
  if (auto l = preferredLocalization(); !l.empty()) {
    candidates.push_back(path_ + "/" + l + ".lproj/" + file);
  }
  candidates.push_back(path_ + "/" + file);
  std::error_code ec;
  for (const auto& c : candidates) {
    if (std::filesystem::is_regular_file(devicePath(c), ec)) return c;
  }
  return std::nullopt;
}

}  // namespace platform
