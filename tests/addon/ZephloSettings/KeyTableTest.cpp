// The 37 keys of the preference domain as the contract lists them, written out here rather than
// taken from the code's own table: each pane shows that default while the file is missing, and
// every getter and the toggles read the file afresh, whoever changed it.
#include <gtest/gtest.h>

#include <map>

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "prefrules/Toggles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SettingsBundleTest.h"

namespace zephlo::test {
namespace {

using platform::Value;

struct KeyRow {
  const char* pane;  // the controller class that edits the key
  const char* key;
  KeyType type;
  Value defaultValue;  // nothing: an empty text field
};

const KeyRow kKeyTable[] = {
    {"ZPPreferenceController", "enabled", KeyType::Boolean, Value(true)},
    {"ZPPreferenceController", "sound", KeyType::Boolean, Value(true)},
    {"ZPPreferenceController", "ssidCopy", KeyType::Boolean, Value(false)},
    {"ZPPreferenceController", "wifiLog", KeyType::Boolean, Value(true)},
    {"ZPPreferenceController", "useNoWifi", KeyType::Boolean, Value(false)},
    {"ZPPreferenceController", "ccBanner", KeyType::Boolean, Value(true)},
    {"ZPPreferenceController", "bannerAction", KeyType::Integer, Value(0)},
    {"ZPPreferenceController", "oneTapNC", KeyType::Boolean, Value(true)},
    {"ZPPreferenceController", "scrollSize", KeyType::Real, Value(300.0)},
    {"ZPWhiteController", "useNoPass", KeyType::Boolean, Value(true)},
    {"ZPWhiteController", "noBlacklist", KeyType::Boolean, Value(false)},
    {"ZPWhiteController", "disableCell", KeyType::Boolean, Value(false)},
    {"ZPWhiteController", "notifyWhite", KeyType::Boolean, Value(false)},
    {"ZPWhiteController", "whiteList1", KeyType::Text, Value()},
    {"ZPWhiteController", "whiteList2", KeyType::Text, Value()},
    {"ZPWhiteController", "whiteList3", KeyType::Text, Value()},
    {"ZPWhiteController", "whiteList4", KeyType::Text, Value()},
    {"ZPWhiteController", "whiteList5", KeyType::Text, Value()},
    {"ZPBlackController", "onlyWhiteList", KeyType::Boolean, Value(false)},
    {"ZPBlackController", "alert", KeyType::Boolean, Value(true)},
    {"ZPBlackController", "blackList1", KeyType::Text, Value()},
    {"ZPBlackController", "blackList2", KeyType::Text, Value()},
    {"ZPBlackController", "blackList3", KeyType::Text, Value()},
    {"ZPBlackController", "blackList4", KeyType::Text, Value()},
    {"ZPBlackController", "blackList5", KeyType::Text, Value()},
    {"ZPBlackController", "blackList6", KeyType::Text, Value()},
    {"ZPBlackController", "blackList7", KeyType::Text, Value()},
    {"ZPBlackController", "blackList8", KeyType::Text, Value()},
    {"ZPBlackController", "blackList9", KeyType::Text, Value()},
    {"ZPBlackController", "blackList10", KeyType::Text, Value()},
    {"ZPWifiController", "showNotify", KeyType::Boolean, Value(true)},
    {"ZPWifiController", "reflesh", KeyType::Boolean, Value(true)},
    {"ZPWifiController", "knowNetworks", KeyType::Boolean, Value(true)},
    {"ZPWifiController", "rssiLimit", KeyType::Boolean, Value(false)},
    {"ZPWifiController", "macAddress", KeyType::Boolean, Value(false)},
    {"ZPWifiController", "security", KeyType::Boolean, Value(true)},
    {"ZPWifiController", "showRSSI", KeyType::Boolean, Value(true)},
};

// A value of the key's type other than its default, as another writer would store it.
Value changed(const KeyRow& k) {
  switch (k.type) {
    case KeyType::Boolean:
      return Value(!k.defaultValue.asBoolean());
    case KeyType::Integer:
      return Value(1);
    case KeyType::Real:
      return Value(450.0);
    case KeyType::Text:
      return Value(std::string("net-") + k.key);
  }
  return Value();
}

class KeyTableTest : public SettingsBundleTest {
 protected:
  // Writes the whole preference domain from a child process, as the service or a tile would.
  void writeFromAnotherProcess(const platform::Dictionary& contents) {
    const auto source = sharedRoot() / "from-another-process.plist";
    ASSERT_TRUE(platform::writePropertyListFile(source, platform::Value(contents)).hasValue());
    ChildProcess writer({"write-plist", sharedRoot().string(), std::string(kPreferenceDomainPath),
                         source.string()});
    ASSERT_EQ(writer.readLine(), "written");
    ASSERT_EQ(writer.wait(), 0);
  }

  std::shared_ptr<PSListController> pane(const char* name) {
    return std::string_view(name) == "ZPPreferenceController" ? makePane() : makeController(name);
  }
};

TEST_F(KeyTableTest, TheCodesTableIsTheContractsTable) {
  ASSERT_EQ(kPreferenceKeys.size(), std::size(kKeyTable));
  for (size_t i = 0; i < kPreferenceKeys.size(); ++i) {
    const auto& k = kKeyTable[i];
    SCOPED_TRACE(k.key);
    EXPECT_EQ(kPreferenceKeys[i].name, k.key);
    EXPECT_EQ(kPreferenceKeys[i].type, k.type);
    EXPECT_EQ(kPreferenceKeys[i].defaultValue(), k.defaultValue);
  }
}

TEST_F(KeyTableTest, WithNoFileEachPaneShowsTheDefaultAndEachGetterReadsTheFileAfresh) {
  ASSERT_FALSE(std::filesystem::exists(platform::devicePath(kPreferenceDomainPath)));
  std::map<std::string, std::shared_ptr<PSListController>> panes;
  for (const auto& k : kKeyTable) {
    SCOPED_TRACE(k.key);
    auto& p = panes[k.pane];
    if (!p) p = pane(k.pane);
    ASSERT_TRUE(p);
    auto r = keyed(*p, k.key);
    ASSERT_TRUE(r) << "no row for the key in " << k.pane;
    EXPECT_EQ(p->readPreferenceValue(r), k.defaultValue);
  }
  EXPECT_TRUE(toggleReadEnabled());
  EXPECT_TRUE(toggleReadCcBanner());

  // Another process changes every key, first without a signal, then back with one: nothing
  // read before is kept, by any getter, either toggle or the rebuilt rows.
  platform::Dictionary other;
  for (const auto& k : kKeyTable) other.emplace(k.key, changed(k));
  writeFromAnotherProcess(other);
  for (const auto& k : kKeyTable) {
    SCOPED_TRACE(k.key);
    auto& p = panes[k.pane];
    EXPECT_EQ(p->readPreferenceValue(keyed(*p, k.key)), changed(k));
  }
  EXPECT_FALSE(toggleReadEnabled());
  EXPECT_FALSE(toggleReadCcBanner());

  platform::Dictionary defaults;
  for (const auto& k : kKeyTable) defaults.emplace(k.key, k.defaultValue);
  writeFromAnotherProcess(defaults);
  EXPECT_TRUE(platform::darwinNotifyCenter().post(kChangeSignal));
  for (auto& [name, p] : panes) p->reloadSpecifiers();
  for (const auto& k : kKeyTable) {
    SCOPED_TRACE(k.key);
    auto& p = panes[k.pane];
    EXPECT_EQ(p->readPreferenceValue(keyed(*p, k.key)), k.defaultValue);
  }
  EXPECT_TRUE(toggleReadEnabled());
  EXPECT_TRUE(toggleReadCcBanner());
}

}  // namespace
}  // namespace zephlo::test
