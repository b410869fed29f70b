// Bundles: localised strings with the English text as fallback, resources, and loading the
// executable to find the principal class.
#include <gtest/gtest.h>

#include "platform/foundation/NSBundle.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/runtime/ObjCClass.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Dictionary;
using platform::Value;

class NSBundleTest : public TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    // Names the executable "Test" without writing it. The loading test copies a module there, and
    // the missing-executable test relies on its absence.
    writeBytes(kBundle + "/Info.plist",
               platform::serializeXml(Dictionary{{"CFBundleExecutable", Value("Test")},
                                                 {"CFBundleIdentifier", Value("com.example.test")},
                                                 {"NSPrincipalClass", Value("TestPrincipal")}}));
    // The English table is in the old text format and the Japanese one an XML property list, so
    // the lookups cover both formats.
    writeBytes(kBundle + "/en.lproj/Localizable.strings",
               "/* English */\n\"Enabled\" = \"Enabled\";\n\"TESTDESC\" = \"Sends a banner.\";\n");
    writeBytes(kBundle + "/ja.lproj/Localizable.strings",
               platform::serializeXml(Dictionary{{"Enabled", Value("有効")}}));
    writeBytes(kBundle + "/de.lproj/Localizable.strings", "\"Enabled\" = broken");
    writeBytes(kBundle + "/logo.png", "png");
    writeBytes(kBundle + "/ja.lproj/logo.png", "ja png");
  }
  // The preferred languages are set through a free function and outlast the bundle, so they go
  // back to English for the next test.
  void TearDown() override {
    platform::setPreferredLanguages({"en"});
    TempDeviceTest::TearDown();
  }
  const std::string kBundle = "/Library/PreferenceBundles/Test.bundle";
};

TEST_F(NSBundleTest, StringsComeFromThePreferredLocalisationWithTheKeyAsFallback) {
  auto bundle = NSBundle::bundleWithPath(kBundle);
  ASSERT_NE(bundle, nullptr);
  struct Case {
    std::vector<std::string> languages;
    const char* key;
    const char* expected;
  };
  // One localisation is chosen first, then the key is looked up in that table alone. For {"ja-JP",
  // "en"} there is no ja-JP.lproj, so ja.lproj is picked before en is considered; a key missing in
  // ja then shows as itself.
  const Case cases[] = {
      {{"en"}, "TESTDESC", "Sends a banner."},
      {{"en"}, "COPYRIGHT", "COPYRIGHT"},       // no translation: the key shows as it is
      {{"ja-JP", "en"}, "Enabled", "有効"},     // region falls back to the language
      {{"ja"}, "TESTDESC", "TESTDESC"},         // missing in ja: not taken from en
      {{"fr", "en-GB"}, "Enabled", "Enabled"},  // first match down the list
      {{"fr"}, "TESTDESC", "Sends a banner."},  // nothing matches: the development region
      {{"de"}, "Enabled", "Enabled"},           // an unreadable table gives the key
  };
  for (const auto& c : cases) {
    // The same bundle object serves all the cases, so a lookup has to follow a change of languages
    // made after the bundle was created.
    platform::setPreferredLanguages(c.languages);
    EXPECT_EQ(bundle->localizedStringForKey(c.key, "", ""), c.expected)
        << c.languages.front() << " " << c.key;
  }
  platform::setPreferredLanguages({"en"});
  // An explicit fallback value takes precedence over the key when there is no translation.
  EXPECT_EQ(bundle->localizedStringForKey("Missing", "Fallback value", ""), "Fallback value");
}

TEST_F(NSBundleTest, ResourcesPreferTheLocalisedCopy) {
  auto bundle = NSBundle::bundleWithPath(kBundle);
  // en.lproj holds no logo, so the search falls back to the copy at the top of the bundle.
  EXPECT_EQ(bundle->pathForResource("logo", "png"), kBundle + "/logo.png");
  platform::setPreferredLanguages({"ja"});
  EXPECT_EQ(bundle->pathForResource("logo", "png"), kBundle + "/ja.lproj/logo.png");
  EXPECT_EQ(bundle->pathForResource("missing", "png"), std::nullopt);
  EXPECT_EQ(NSBundle::bundleWithPath("/Library/None.bundle"), nullptr);
}

TEST_F(NSBundleTest, LoadingRunsTheModuleAndFindsItsPrincipalClass) {
  // Placed under the name CFBundleExecutable gives. Nothing calls load() here: asking for the
  // principal class has to load the module first.
  std::filesystem::copy_file(ZEPHLO_TEST_MODULE, hostPath(kBundle + "/Test"));
  auto bundle = NSBundle::bundleWithPath(kBundle);
  EXPECT_EQ(bundle->bundleIdentifier(), "com.example.test");
  platform::ObjCClass* cls = bundle->principalClass();
  ASSERT_NE(cls, nullptr) << bundle->loadError().describe();
  EXPECT_EQ(cls->name(), "TestPrincipal");
  // The class leads back to the bundle it was loaded from.
  EXPECT_EQ(NSBundle::bundleForClass(*cls), bundle);
}

TEST_F(NSBundleTest, AMissingExecutableFailsToLoadWithAReason) {
  auto bundle = NSBundle::bundleWithPath(kBundle);
  EXPECT_FALSE(bundle->load());
  EXPECT_FALSE(bundle->loadError().describe().empty());
  // Info.plist does name a principal class, but without a loaded executable there is none to
  // return.
  EXPECT_EQ(bundle->principalClass(), nullptr);
}

}  // namespace
}  // namespace zephlo::test
