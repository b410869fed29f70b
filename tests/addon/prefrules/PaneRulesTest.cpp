// The pane read and write rules, the toggles' reads and write, and the reset's removal, against
// files in a temporary device root.
#include <gtest/gtest.h>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/PaneRules.h"
#include "prefrules/Reset.h"
#include "prefrules/Toggles.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// Seeds and reads the settings file directly through the platform layer, so each test can set up
// and inspect the file without relying on the pane or toggle functions it is checking.
class PaneRulesTest : public TempDeviceTest {
 protected:
  Dictionary domain() { return platform::readDictionary(kPreferenceDomainPath); }
  void writeDomain(const Dictionary& d) {
    writeBytes(kPreferenceDomainPath, platform::serializeXml(d));
  }
};

TEST_F(PaneRulesTest, WithNoFileEveryKeyReadsItsDefault) {
  // This loop passes each key's default in and expects the same value back, so it shows only that
  // a missing file falls through to the fallback. The three checks after it pin actual results.
  for (const auto& key : kPreferenceKeys) {
    EXPECT_EQ(paneRead(key.name, key.defaultValue()), key.defaultValue()) << key.name;
  }
  EXPECT_TRUE(paneRead(keys::whiteList1.name, keys::whiteList1.defaultValue()).isNothing())
      << "a text row without a value shows an empty field";
  EXPECT_TRUE(toggleReadEnabled());
  EXPECT_TRUE(toggleReadCcBanner());
}

TEST_F(PaneRulesTest, StoredValuesAreReturnedAsStoredWhateverTheirType) {
  // Each stored value differs from the fallback passed below, and scrollSize holds text where the
  // fallback is the number 300.0. Getting "wide" back shows that paneRead neither converts to the
  // fallback's type nor rejects a mismatch.
  writeDomain(
      {{"enabled", Value(false)}, {"scrollSize", Value("wide")}, {"bannerAction", Value(1)}});
  EXPECT_EQ(paneRead("enabled", Value(true)), Value(false));
  EXPECT_EQ(paneRead("scrollSize", Value(300.0)), Value("wide"));
  EXPECT_EQ(paneRead("bannerAction", Value(0)), Value(1));
}

TEST_F(PaneRulesTest, WriteKeepsEveryOtherKeyAndPostsTheChangeSignal) {
  writeDomain({{"sound", Value(false)}, {"notInTheTable", Value("kept")}});
  // whiteList3 is not in the seeded file, so the write has to add it to what is already there.
  // notInTheTable must survive, which rules out rebuilding the file from the known keys.
  paneWrite("whiteList3", Value("Home Wi-Fi"));
  EXPECT_EQ(domain(), (Dictionary{{"sound", Value(false)},
                                  {"notInTheTable", Value("kept")},
                                  {"whiteList3", Value("Home Wi-Fi")}}));
  EXPECT_EQ(signals().posted(), std::vector<std::string>{std::string(kChangeSignal)});
  EXPECT_TRUE(readBytes(kPreferenceDomainPath).starts_with("<?xml"));
}

TEST_F(PaneRulesTest, WriteOverAFileThatIsNotADictionaryKeepsOnlyTheNewKey) {
  // A well-formed list with an array at the top, XML cut off after a key, and raw bytes. The
  // explicit length of 9 keeps the leading NUL, which would otherwise end the text at once and
  // leave an empty string.
  const std::string bad[] = {platform::serializeXml(Value(Array{Value("x")})),
                             "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
                             std::string("\x00\x01garbage", 9)};
  for (const auto& bytes : bad) {
    writeBytes(kPreferenceDomainPath, bytes);
    paneWrite("sound", Value(true));
    EXPECT_EQ(domain(), (Dictionary{{"sound", Value(true)}}));
  }
}

TEST_F(PaneRulesTest, TheChangeSignalFollowsAFailedWrite) {
  // A directory in place of the file: the write fails, the signal goes out all the same.
  std::filesystem::create_directories(hostPath(kPreferenceDomainPath) / "blocked");
  paneWrite("sound", Value(false));
  EXPECT_EQ(signals().posted(), std::vector<std::string>{std::string(kChangeSignal)});
}

TEST_F(PaneRulesTest, ToggleReadsTakeTheValuesTruthAndDefaultToTrue) {
  struct Case {
    Value stored;
    bool expected;
  };
  // Numbers are false only at zero, whether 0 or 0.0. The texts "NO" and "0" are false and "YES"
  // is true, while an array counts as true even when empty.
  const Case cases[] = {
      {Value(false), false}, {Value(true), true}, {Value(0), false},
      {Value(2), true},      {Value(0.0), false}, {Value("NO"), false},
      {Value("YES"), true},  {Value("0"), false}, {Value(Array{}), true},
  };
  for (const auto& c : cases) {
    // Both keys get the same value, so the two toggle reads are held to one rule.
    writeDomain({{"enabled", c.stored}, {"ccBanner", c.stored}});
    EXPECT_EQ(toggleReadEnabled(), c.expected) << platform::describe(c.stored);
    EXPECT_EQ(toggleReadCcBanner(), c.expected) << platform::describe(c.stored);
  }
}

TEST_F(PaneRulesTest, ToggleWriteStoresEnabledOnly) {
  writeDomain({{"ccBanner", Value(false)}});
  toggleWriteEnabled(false);
  EXPECT_EQ(domain(), (Dictionary{{"ccBanner", Value(false)}, {"enabled", Value(false)}}));
  EXPECT_EQ(signals().posted().size(), 1u);
}

TEST_F(PaneRulesTest, ResetRemovesBothSettingsFilesKeepsTheHistoryAndPostsOnce) {
  writeDomain({{"enabled", Value(false)}});
  writeBytes(kBluetoothTrustListPath, platform::serializeXml(Dictionary{{"ab", Value(true)}}));
  const std::string history =
      platform::serializeXml(Dictionary{{"History", Value(Array{Value("joined Home")})}});
  writeBytes(kHistoryLogPath, history);

  // Starts false, so the check below also fails if resetSettings never calls the callback.
  bool rebuiltAfterRemoval = false;
  resetSettings([&] {
    // The empty signal list is meaningful because the setup wrote its files with writeBytes, which
    // bypasses paneWrite and its change signal.
    rebuiltAfterRemoval = !std::filesystem::exists(hostPath(kPreferenceDomainPath)) &&
                          !std::filesystem::exists(hostPath(kBluetoothTrustListPath)) &&
                          signals().posted().empty();
  });
  EXPECT_TRUE(rebuiltAfterRemoval) << "rows are rebuilt after both removals, before the signal";
  EXPECT_EQ(readBytes(kHistoryLogPath), history);
  EXPECT_EQ(signals().posted(), std::vector<std::string>{std::string(kChangeSignal)});

  // Drops the first reset's signal, so the list checked below can hold only what the second call
  // posts.
  signals().clear();
  resetSettings(nullptr);  // nothing left to remove: no failure shows, the signal still goes
  EXPECT_EQ(signals().posted(), std::vector<std::string>{std::string(kChangeSignal)});
}

}  // namespace
}  // namespace zephlo::test
