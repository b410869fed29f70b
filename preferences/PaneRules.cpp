#include "PaneRules.h"

#include "PreferencePaths.h"
#include "Signals.h"
#include "foundation/PropertyListFile.h"

namespace zephlo {
namespace {

bool readFlag(std::string_view key) {
  const auto v = platform::readDictionaryValue(kPreferenceDomainPath, key);
  if (!v) return true;
  return v->boolValue().value_or(true);
}

}  // namespace

platform::Value paneRead(std::string_view key, const platform::Value& rowDefault) {
  if (auto v = platform::readDictionaryValue(kPreferenceDomainPath, key)) return std::move(*v);
  return rowDefault;
}

void paneWrite(std::string_view key, const platform::Value& value) {
  platform::updateDictionary(kPreferenceDomainPath, [&](platform::Dictionary& dict) {
    if (value.isNothing()) {
      dict.erase(std::string(key));
    } else {
      dict.insert_or_assign(std::string(key), value);
    }
    return true;
  });
  postSignal(kChangeSignal);
}

void toggleWriteEnabled(bool value) { paneWrite(keys::enabled.name, platform::Value(value)); }

bool toggleReadEnabled() { return readFlag(keys::enabled.name); }
bool toggleReadCcBanner() { return readFlag(keys::ccBanner.name); }

}  // namespace zephlo
