// The Settings link: the whole decision table on real files, and the query encoding.
#include <gtest/gtest.h>

#include "deeplink/SettingsURL.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

class DeepLinkTest : public TempDeviceTest {};

TEST_F(DeepLinkTest, DecisionTable) {
  const std::string root = "prefs:root=Zephlo%20X";
  const std::string tweaks = "prefs:root=Tweaks&path=Zephlo%20X";
  const std::string mine = "prefs:root=My%20Tweaks&path=Zephlo%20X";
  struct Case {
    bool library;
    std::optional<Dictionary> prefs;  // nullopt: no file
    std::string expected;
  };
  const Case cases[] = {
      {false, std::nullopt, root},
      {false, Dictionary{{"ShowTweaks", Value(true)}, {"TweaksName", Value("My Tweaks")}}, root},
      {false, Dictionary{}, root},
      {true, std::nullopt, tweaks},
      {true, Dictionary{}, tweaks},
      {true, Dictionary{{"TweaksName", Value("")}}, tweaks},
      {true, Dictionary{{"TweaksName", Value("My Tweaks")}}, mine},
      {true, Dictionary{{"ShowTweaks", Value(true)}}, tweaks},
      {true, Dictionary{{"ShowTweaks", Value(true)}, {"TweaksName", Value("")}}, tweaks},
      {true, Dictionary{{"ShowTweaks", Value(true)}, {"TweaksName", Value("My Tweaks")}}, mine},
      {true, Dictionary{{"ShowTweaks", Value(false)}, {"TweaksName", Value("My Tweaks")}}, root},
      {true, Dictionary{{"ShowTweaks", Value(false)}}, root},
      {true, Dictionary{{"ShowTweaks", Value(0)}}, root},  // a number: non-zero is true
      {true, Dictionary{{"ShowTweaks", Value(2)}, {"TweaksName", Value("My Tweaks")}}, mine},
      {true, Dictionary{{"TweaksName", Value(42)}}, tweaks},  // not text: as if missing
      {true, Dictionary{{"TweaksName", Value(platform::Array{})}}, tweaks},
  };
  const auto library = hostPath(kOrganizerLibraryPath);
  for (const auto& c : cases) {
    std::filesystem::remove(library);
    std::filesystem::remove(hostPath(kOrganizerPreferencesPath));
    if (c.library) writeBytes(kOrganizerLibraryPath, "");
    if (c.prefs) writeBytes(kOrganizerPreferencesPath, platform::serializeXml(*c.prefs));
    EXPECT_EQ(settingsURLString(), c.expected)
        << c.library << " " << (c.prefs ? platform::describe(Value(*c.prefs)) : "no file");
  }
  writeBytes(kOrganizerLibraryPath, "");
  writeBytes(kOrganizerPreferencesPath, "damaged");
  EXPECT_EQ(settingsURLString(), tweaks) << "an unreadable file has no keys";
}

TEST(PercentEncodeQueryTest, KeepsTheQuerySetAndEncodesEveryOtherByte) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"My Tweaks", "My%20Tweaks"},
      {"Café", "Caf%C3%A9"},
      {"100%", "100%25"},
      {"#1", "%231"},
      {"a&b=c/d", "a&b=c/d"},
      {"-._~!$&'()*+,;=:@/?", "-._~!$&'()*+,;=:@/?"},
      {"<>\"[]{}|\\^`", "%3C%3E%22%5B%5D%7B%7D%7C%5C%5E%60"},
      {"東", "%E6%9D%B1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentEncodeQuery(c.text), c.encoded) << c.text;
  EXPECT_EQ(percentEncodeQuery(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
}  // namespace zephlo::test
