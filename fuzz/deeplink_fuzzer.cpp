// Fuzz target: the Settings link resolver (settingsURLString) on a fuzzed PreferenceOrganizer2
// preference file, and the percent-encoding behind it.
//
// Input: [flags][the organiser's preference file]; bit 0 of flags puts the organiser's library
// in place; an empty file part means no file. The link must be the one shape the organiser's
// files call for: the group rule holds when the library is there and "ShowTweaks" is not a
// false truth value; then a non-empty text "TweaksName" names the group, anything else means
// "Tweaks". A named group must be written only with the bytes a query keeps and %XX escapes in
// upper-case hexadecimal, and decode to the name byte for byte. The same holds for
// percentEncodeQuery of the file's bytes taken as a name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "deeplink/SettingsURL.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchDevice.h"
#include "platform/plist/PropertyListCodec.h"

namespace {

constexpr std::string_view kQueryKeeps =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";

int upperHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The name an encoded text stands for; fails the run when the text holds anything a query
// would not keep or a broken escape.
std::string decodeChecked(std::string_view encoded) {
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c != '%') {
      FUZZ_CHECK(kQueryKeeps.find(c) != std::string_view::npos,
                 "unencoded byte " + std::to_string(static_cast<unsigned char>(c)));
      out += c;
      continue;
    }
    FUZZ_CHECK(i + 2 < encoded.size(), "a cut escape");
    FUZZ_CHECK(upperHex(encoded[i + 1]) >= 0 && upperHex(encoded[i + 2]) >= 0,
               "an escape without two upper-case hexadecimal digits");
    const int byte = upperHex(encoded[i + 1]) * 16 + upperHex(encoded[i + 2]);
    FUZZ_CHECK(kQueryKeeps.find(static_cast<char>(byte)) == std::string_view::npos,
               "an escape of a byte a query keeps");
    out += static_cast<char>(byte);
    i += 2;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool library = data[0] & 1;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

  auto& device = zephlo::fuzz::ScratchDevice::get();
  device.setFile(zephlo::kOrganizerLibraryPath, library ? std::string_view("\177ELF") : "");
  device.setFile(zephlo::kOrganizerPreferencesPath, file);
  const std::string url = zephlo::settingsURLString();

  platform::Dictionary prefs;
  if (auto v = file.empty() ? std::nullopt : platform::parsePropertyList(file);
      v && v->isDictionary()) {
    prefs = std::move(v->asDictionary());
  }
  const platform::Value* show = platform::find(prefs, "ShowTweaks");
  const platform::Value* name = platform::find(prefs, "TweaksName");
  const bool grouped = library && !(show && show->boolValue() == false);

  if (!grouped) {
    FUZZ_CHECK(url == "prefs:root=Zephlo%20X", url);
  } else if (!name || !name->isString() || name->asString().empty()) {
    FUZZ_CHECK(url == "prefs:root=Tweaks&path=Zephlo%20X", url);
  } else {
    constexpr std::string_view head = "prefs:root=";
    constexpr std::string_view tail = "&path=Zephlo%20X";
    FUZZ_CHECK(
        url.size() >= head.size() + tail.size() && url.starts_with(head) && url.ends_with(tail),
        url);
    const std::string_view encoded =
        std::string_view(url).substr(head.size(), url.size() - head.size() - tail.size());
    FUZZ_CHECK(decodeChecked(encoded) == name->asString(), url);
  }

  FUZZ_CHECK(decodeChecked(zephlo::percentEncodeQuery(file)) == file, "percentEncodeQuery");
  return 0;
}
