#include "deeplink/SettingsURL.h"

#include "platform/foundation/NSFileManager.h"
#include "platform/plist/PropertyListFile.h"

namespace zephlo {
namespace {

bool staysInQuery(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string percentEncodeQuery(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (staysInQuery(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::string settingsURLFor(bool libraryPresent, const platform::Value* showTweaks,
                           const platform::Value* tweaksName) {
  const std::optional<bool> show = showTweaks ? showTweaks->boolValue() : std::nullopt;
  const bool grouped = libraryPresent && show.value_or(true);
  if (!grouped) return "prefs:root=Zephlo%20X";
  if (!tweaksName || !tweaksName->isString() || tweaksName->asString().empty()) {
    return "prefs:root=Tweaks&path=Zephlo%20X";
  }
  return "prefs:root=" + percentEncodeQuery(tweaksName->asString()) + "&path=Zephlo%20X";
}

std::string settingsURLString() {
  const bool library = NSFileManager::defaultManager().fileExistsAtPath(kOrganizerLibraryPath);
  const auto prefs = platform::readDictionary(kOrganizerPreferencesPath);
  return settingsURLFor(library, platform::find(prefs, "ShowTweaks"),
                        platform::find(prefs, "TweaksName"));
}

}  // namespace zephlo

// For hosts that show the link (CFBundleGetFunctionPointerForName): the text stays valid until
// the next call, on the main thread.
extern "C" __attribute__((visibility("default"))) const char* ZephloSettingsURLString() {
  static std::string last;
  last = zephlo::settingsURLString();
  return last.c_str();
}
