#include "prefrules/TrustList.h"

#include "platform/base/Effects.h"
#include "prefcontract/PreferencePaths.h"
#include "prefrules/SHA1.h"
#include "prefrules/Signals.h"

namespace zephlo {

platform::Dictionary trustListEntries() {
  return platform::readDictionary(kBluetoothTrustListPath);
}

platform::Value trustListRead(std::string_view deviceName, const platform::Value& rowDefault) {
  const auto key = SHA1(deviceName);
  if (!key) {
    // Without its key the entry cannot be found: the read failed, as one of the file would.
    platform::reportFileReadFailed(kBluetoothTrustListPath,
                                   "cannot make the device's key: " + key.error().reason);
    return rowDefault;
  }
  if (auto v = platform::readDictionaryValue(kBluetoothTrustListPath, *key)) return std::move(*v);
  return rowDefault;
}

platform::DictionaryUpdate trustListWrite(std::string_view deviceName,
                                          const platform::Value& value) {
  const auto key = SHA1(deviceName);
  if (!key) {
    // A key of the wrong text would change another device's entry: nothing is written, and the
    // signal follows as it follows every failed write.
    platform::DictionaryUpdate refused{
        platform::DictionaryUpdate::Result::Failed,
        platform::Error{
            {}, "cannot make the device's key: " + key.error().message() + "; not written"}};
    platform::reportFileWritten(kBluetoothTrustListPath, refused.error);
    postSignal(kBluetoothSignal);
    return refused;
  }
  auto outcome =
      platform::updateDictionary(kBluetoothTrustListPath, [&](platform::Dictionary& dict) {
        dict.insert_or_assign(*key, value);
        return true;
      });
  postSignal(kBluetoothSignal);
  return outcome;
}

}  // namespace zephlo
