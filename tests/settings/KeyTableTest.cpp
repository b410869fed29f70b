// The 37 keys of the preference domain as the contract lists them, written out here rather than
// taken from the code's own table: each pane shows that default while the file is missing, and
// every getter and the toggles read the file afresh, whoever changed it.
#include <gtest/gtest.h>

#include <map>

#include "PreferenceKeys.h"
#include "PreferencePaths.h"
#include "SettingsBundleTest.h"
#include "Toggles.h"
#include "foundation/PropertyListFile.h"

namespace zephlo::test {
namespace {

using platform::Value;

// One expected row of the contract. The pane name picks the controller that must show the key, and
// type and defaultValue are what both the code's table and the pane's row are checked against.
struct KeyRow {
  const char* pane;  // the controller class that edits the key
  const char* key;
  KeyType type;
  Value defaultValue;  // nothing: an empty text field
};

// The order of rows counts: the first test compares this table with kPreferenceKeys index by
// index, so a key added or moved there must be added or moved at the same place here.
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
  // Each result has to differ from the key's default, or a read that fell back to the default
  // would pass unnoticed. Booleans are flipped from the table, so "enabled" gives false; the fixed
  // 1 and 450.0 work only while the defaults are 0 and 300.0. Text carries the key's own name, as
  // in "net-whiteList1", so that a row reading another key's text shows up.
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
  // Builds a new controller on each call, so a test that wants to see what a pane remembers must
  // hold on to the one it got. The string_view makes the comparison one of characters, not of
  // pointers.
  std::shared_ptr<PSListController> pane(const char* name) {
    return std::string_view(name) == "ZPPreferenceController" ? makePane() : makeController(name);
  }
};

TEST_F(KeyTableTest, TheCodesTableIsTheContractsTable) {
  // Fatal on purpose: the loop runs to the size of kPreferenceKeys but also indexes kKeyTable, and
  // would read past its end if that were shorter.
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
  // The first pass proves defaults only if no file supplies the values, so a leftover file ends
  // the test here.
  ASSERT_FALSE(std::filesystem::exists(platform::devicePath(kPreferenceDomainPath)));
  std::map<std::string, std::shared_ptr<PSListController>> panes;
  for (const auto& k : kKeyTable) {
    SCOPED_TRACE(k.key);
    // A reference into the map: the first row of a pane finds a null pointer and fills it, later
    // rows share that controller, and the second pass finds it again.
    auto& p = panes[k.pane];
    if (!p) p = pane(k.pane);
    ASSERT_TRUE(p);
    auto r = keyed(*p, k.key);
    ASSERT_TRUE(r) << "no row for the key in " << k.pane;
    EXPECT_EQ(p->readPreferenceValue(r), k.defaultValue);
  }
  EXPECT_TRUE(toggleReadEnabled());
  EXPECT_TRUE(toggleReadCcBanner());

  // Another writer changes every key, with or without a signal: nothing read before is kept.
  platform::Dictionary other;
  // Every key is written, so no read in the second pass can be right by falling back to a default.
  for (const auto& k : kKeyTable) other.emplace(k.key, changed(k));
  ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath, other));
  for (const auto& k : kKeyTable) {
    SCOPED_TRACE(k.key);
    // The same controllers that already showed the defaults, with no reload in between: a value
    // kept from the first pass would fail here.
    auto& p = panes[k.pane];
    EXPECT_EQ(p->readPreferenceValue(keyed(*p, k.key)), changed(k));
  }
  EXPECT_FALSE(toggleReadEnabled());
  EXPECT_FALSE(toggleReadCcBanner());

  // The root pane's rebuilt rows read it afresh too.
  auto root = panes["ZPPreferenceController"];
  // The rows are looked up again after this call, since it may replace those found before.
  root->reloadSpecifiers();
  EXPECT_EQ(root->readPreferenceValue(keyed(*root, "sound")), Value(false));
  platform::Dictionary back = other;
  // Only "sound" goes from false back to true, and without a second reload, so a false remembered
  // from the read above would be caught.
  back["sound"] = Value(true);
  ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath, back));
  EXPECT_EQ(root->readPreferenceValue(keyed(*root, "sound")), Value(true));
}

}  // namespace
}  // namespace zephlo::test
