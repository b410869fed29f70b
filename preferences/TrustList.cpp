/*
 * Looks up and stores one value per device name, hashing the name the same way for reads and
 * writes, so that a renamed device counts as a new one.
 */
#include "preferences/TrustList.h"

#include "preferences/PreferencePaths.h"
#include "preferences/SHA1.h"
#include "preferences/Signals.h"

namespace zephlo {

platform::Dictionary trustListEntries() {
  return platform::readDictionary(kBluetoothTrustListPath);
}

platform::Value trustListRead(std::string_view deviceName, const platform::Value& rowDefault) {
  if (auto v = platform::readDictionaryValue(kBluetoothTrustListPath, SHA1(deviceName))) {
    return std::move(*v);
  }
  return rowDefault;
}

platform::DictionaryUpdate trustListWrite(std::string_view deviceName,
                                          const platform::Value& value) {
  const std::string key = SHA1(deviceName);
  auto outcome =
      platform::updateDictionary(kBluetoothTrustListPath, [&](platform::Dictionary& dict) {
        dict.insert_or_assign(key, value);
        return true;
      });
  // Comes after the update and does not depend on its outcome, which only the caller learns.
  postSignal(kBluetoothSignal);
  return outcome;
}

}  // namespace zephlo
