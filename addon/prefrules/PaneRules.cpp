/*
 * Reads and writes single keys of the preference domain file; a default handed back by a read is
 * not stored.
 */
#include "prefrules/PaneRules.h"

#include "prefcontract/PreferencePaths.h"
#include "prefrules/Signals.h"

namespace zephlo {

platform::Value paneRead(std::string_view key, const platform::Value& rowDefault) {
  if (auto v = platform::readDictionaryValue(kPreferenceDomainPath, key)) return std::move(*v);
  return rowDefault;
}

platform::DictionaryUpdate paneWrite(std::string_view key, const platform::Value& value) {
  auto outcome = platform::updateDictionary(kPreferenceDomainPath, [&](platform::Dictionary& dict) {
    if (value.isNothing()) {
      dict.erase(std::string(key));
    } else {
      dict.insert_or_assign(std::string(key), value);
    }
    // True asks for the write, even when the erased key was not there to begin with.
    return true;
  });
  postSignal(kChangeSignal);
  return outcome;
}

}  // namespace zephlo
