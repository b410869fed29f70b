/*
 * Reads two flags that fall back to true and writes one of them, both write entry points ending in
 * toggleApply.
 */
#include "prefrules/Toggles.h"

#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/Signals.h"

namespace zephlo {
namespace {

bool readFlag(std::string_view key) {
  const auto v = platform::readDictionaryValue(kPreferenceDomainPath, key);
  if (!v) return true;
  // A stored 0 gives false; a value with no truth in it, such as an array, gives true.
  return v->boolValue().value_or(true);
}

}  // namespace

bool toggleReadEnabled() { return readFlag(keys::enabled.name); }
bool toggleReadCcBanner() { return readFlag(keys::ccBanner.name); }

platform::DictionaryUpdate toggleWriteEnabled(bool value) { return toggleApply(value); }

platform::DictionaryUpdate toggleApply(std::optional<bool> enabled) {
  auto outcome = platform::updateDictionary(kPreferenceDomainPath, [&](platform::Dictionary& dict) {
    if (enabled) dict.insert_or_assign(std::string(keys::enabled.name), platform::Value(*enabled));
    return true;
  });
  // Posted once the update has returned, so an observer that rereads the file finds the new value.
  postSignal(kChangeSignal);
  return outcome;
}

}  // namespace zephlo
