// Fuzz target: the pane write rule (paneWrite) on a fuzzed existing preference domain file.
//
// Input: [key][kind][length, 2 bytes little-endian][the value's bytes][the existing file]. The
// key picks one of the key table's keys (or one that no pane knows), kind and bytes make the
// value written (nothing, which removes the key; boolean; integer; real; text; data; date; or
// any value read from the bytes as a property list), and what is left is put in place as the
// file beforehand (nothing left: no file).
//
// The dictionary to write is what the file held (when it was a dictionary; else nothing) with
// the one key changed. When the XML form keeps it (PlistOracle.h), the file must afterwards
// parse as that dictionary, as the XML form keeps values, and the pane read rule must give the
// key's new value (or the row's default once removed). When it does not (a NUL in a text or a
// key, a date XML cannot hold, a null, a dictionary of CF$UID alone), the write must fail with
// "cannot write key ..." and leave the file byte for byte (or absent). Either way exactly one
// change signal must have been posted, and no temporary file may be left beside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/PlistOracle.h"
#include "fuzz/ScratchDevice.h"
#include "platform/base/DeviceRoot.h"
#include "platform/plist/PropertyListCodec.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/PaneRules.h"

namespace {

using platform::Value;

template <typename T>
T fromBytes(std::string_view b) {
  unsigned char raw[sizeof(T)] = {};
  std::memcpy(raw, b.data(), std::min(b.size(), sizeof(T)));
  T out;
  std::memcpy(&out, raw, sizeof(T));
  return out;
}

Value valueOf(unsigned kind, std::string_view b) {
  switch (kind % 8) {
    case 0:
      return Value();
    case 1:
      return Value(!b.empty() && (b[0] & 1));
    case 2:
      return Value(fromBytes<std::int64_t>(b));
    case 3:
      return Value(fromBytes<double>(b));
    case 4:
      return Value(std::string(b));
    case 5:
      return Value(platform::Data{std::string(b)});
    case 6:
      return Value(platform::Date{fromBytes<double>(b)});
    default: {
      auto v = platform::parsePropertyList(b);
      return v ? std::move(*v) : Value(std::string(b));
    }
  }
}

std::string_view keyOf(unsigned index) {
  const auto& table = zephlo::kPreferenceKeys;
  if (index % (table.size() + 1) == table.size()) return "keyNoPaneKnows";
  return table[index % (table.size() + 1)].name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view key = keyOf(data[0]);
  const std::size_t length = std::min<std::size_t>(data[2] | (data[3] << 8), size - 4);
  const Value value = valueOf(data[1], in.substr(4, length));
  const std::string_view file = in.substr(4 + length);

  auto& device = zephlo::fuzz::ScratchDevice::get();
  device.setFile(zephlo::kPreferenceDomainPath, file);
  const auto before = file.empty() ? std::nullopt : platform::parsePropertyList(file);

  const auto outcome = zephlo::paneWrite(key, value);

  platform::Dictionary changed;
  if (before && before->isDictionary()) changed = before->asDictionary();
  if (value.isNothing()) {
    changed.erase(std::string(key));
  } else {
    changed.insert_or_assign(std::string(key), value);
  }
  const Value expected(std::move(changed));
  const bool kept = zephlo::fuzz::xmlKeeps(expected);

  bool exists = false;
  const std::string after = device.readFile(zephlo::kPreferenceDomainPath, exists);
  const Value rowDefault("row default");
  const Value read = zephlo::paneRead(key, rowDefault);
  if (kept) {
    FUZZ_CHECK(outcome.written(), "the write failed: " + outcome.error.message());
    const Value want = zephlo::fuzz::afterXmlRoundTrip(expected);
    FUZZ_CHECK(exists, "the write left no file");
    const auto got = platform::parsePropertyList(after);
    FUZZ_CHECK(got && got->isDictionary(), "the written file is not a dictionary:\n" + after);
    FUZZ_CHECK(zephlo::fuzz::sameValue(want, *got), zephlo::fuzz::showBoth(want, *got));
    const Value* stored = platform::find(want.asDictionary(), key);
    FUZZ_CHECK(zephlo::fuzz::sameValue(stored ? *stored : rowDefault, read),
               "the read rule: " + zephlo::fuzz::showBoth(stored ? *stored : rowDefault, read));
  } else {
    FUZZ_CHECK(!outcome.written() && outcome.error.message().starts_with("cannot write key "),
               "a write XML cannot hold was not refused: " + platform::describe(expected) + "\n" +
                   outcome.error.message());
    FUZZ_CHECK(exists == !file.empty() && after == file, "the refused write changed the file");
    const Value* stored =
        before && before->isDictionary() ? platform::find(before->asDictionary(), key) : nullptr;
    FUZZ_CHECK(zephlo::fuzz::sameValue(stored ? *stored : rowDefault, read),
               "the read rule: " + zephlo::fuzz::showBoth(stored ? *stored : rowDefault, read));
  }

  const auto& posted = device.signals().posted();
  FUZZ_CHECK(posted == std::vector<std::string>{std::string(zephlo::kChangeSignal)},
             "not exactly one change signal: " + std::to_string(posted.size()) + " posts");

  const auto target = platform::devicePath(zephlo::kPreferenceDomainPath);
  const std::string lock = "." + target.filename().string() + ".lock";
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path())) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == target.filename().string() || name == lock, "left behind: " + name);
  }

  device.drain();
  return 0;
}
