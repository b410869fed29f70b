// The device-state lists the service only adds to: each bounded, the oldest entries going first
// and the one just added staying; a longer list from an older file kept until an event adds to
// it; a connected device's pairing kept; and events on lists of 80,000 entries, read from and
// written to the state file, answered as on a short list.
#include <gtest/gtest.h>

#include <functional>

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"
#include "servicestandin/StateListBound.h"
#include "tests/support/TempDevice.h"

namespace zephlo::servicestandin {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

Network net(std::string name) { return {std::move(name), -50, "WPA2", "02:00:00:00:00:01"}; }

std::vector<std::string> numbered(const std::string& prefix, size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// One list of the snapshot, by its names, filled and read back.
struct ListOf {
  const char* what;
  std::function<void(DeviceSnapshot&, const std::vector<std::string>&)> fill;
  std::function<std::vector<std::string>(const DeviceSnapshot&)> names;
  std::function<Event(const std::string&)> adding;  // the event that adds a name to it
};

const std::vector<ListOf>& lists() {
  static const std::vector<ListOf> all = {
      {"networks in range",
       [](DeviceSnapshot& d, const std::vector<std::string>& names) {
         for (const auto& n : names) d.networksInRange.push_back(net(n));
       },
       [](const DeviceSnapshot& d) {
         std::vector<std::string> out;
         for (const auto& n : d.networksInRange) out.push_back(n.name);
         return out;
       },
       [](const std::string& name) { return Event{event::Join{net(name)}}; }},
      {"known networks",
       [](DeviceSnapshot& d, const std::vector<std::string>& names) { d.knownNetworks = names; },
       [](const DeviceSnapshot& d) { return d.knownNetworks; },
       [](const std::string& name) { return Event{event::Join{net(name)}}; }},
      {"connected Bluetooth devices",
       [](DeviceSnapshot& d, const std::vector<std::string>& names) {
         d.connectedBluetooth = names;
       },
       [](const DeviceSnapshot& d) { return d.connectedBluetooth; },
       [](const std::string& name) { return Event{event::BluetoothConnect{name}}; }},
  };
  return all;
}

TEST(ServiceStateLists, AnEventThatAddsPastTheBoundDropsTheOldest) {
  for (const auto& list : lists()) {
    SCOPED_TRACE(list.what);
    DeviceSnapshot d;
    list.fill(d, numbered("old-", kMaxStateListEntries));
    const auto names = list.names(decide({}, {}, d, list.adding("new"), "T").device);
    ASSERT_EQ(names.size(), kMaxStateListEntries);
    auto expected = numbered("old-", kMaxStateListEntries);
    expected.erase(expected.begin());
    expected.push_back("new");
    EXPECT_EQ(names, expected);
  }
}

TEST(ServiceStateLists, TheTextBoundDropsTheOldestButNeverTheNewest) {
  const std::string quarter(kMaxStateListTextBytes / 4, 'x');
  for (const auto& list : lists()) {
    SCOPED_TRACE(list.what);
    DeviceSnapshot d;
    list.fill(d, {quarter + "0", quarter + "1", quarter + "2"});
    // Three such names fit the bound, four do not.
    auto names = list.names(decide({}, {}, d, list.adding(quarter + "3"), "T").device);
    EXPECT_EQ(names, (std::vector<std::string>{quarter + "1", quarter + "2", quarter + "3"}))
        << names.size() << " kept";

    // One name above the bound stays, alone.
    const std::string huge(kMaxStateListTextBytes + 1, 'y');
    names = list.names(decide({}, {}, d, list.adding(huge), "T").device);
    EXPECT_EQ(names, std::vector<std::string>{huge});
  }
}

TEST(ServiceStateLists, ALongerListFromAnOlderFileStaysUntilAnEventAddsToIt) {
  const size_t longer = kMaxStateListEntries + 500;
  for (const auto& list : lists()) {
    SCOPED_TRACE(list.what);
    DeviceSnapshot d;
    list.fill(d, numbered("old-", longer));
    // Adding a name already there, and an event that adds nothing, keep the list whole.
    for (const Event& e : {list.adding("old-7"), Event{event::Lock{}}, Event{event::Leave{}}}) {
      EXPECT_EQ(list.names(decide({}, {}, d, e, "T").device).size(), longer);
    }
    const auto names = list.names(decide({}, {}, d, list.adding("new"), "T").device);
    ASSERT_EQ(names.size(), kMaxStateListEntries);
    EXPECT_EQ(names.front(), "old-501");
    EXPECT_EQ(names.back(), "new");
  }
}

TEST(ServiceStateLists, PairingsAreBoundedAndAConnectedDeviceKeepsItsOwn) {
  Array paired{Value(Dictionary{{"name", Value("Kept")}})};
  for (const auto& n : numbered("old-", kMaxStateListEntries - 1)) {
    paired.push_back(Value(Dictionary{{"name", Value(n)}}));
  }
  paired.push_back(Value(Dictionary{}));  // a pairing without a name, as the host allows
  Dictionary state{{"PairedBluetoothDevices", Value(paired)}};
  DeviceSnapshot s;
  s.connectedBluetooth = {"Kept", "New"};
  EXPECT_TRUE(storeSnapshot(s, state));

  const auto& after = platform::find(state, "PairedBluetoothDevices")->asArray();
  ASSERT_EQ(after.size(), kMaxStateListEntries);
  auto name = [&](size_t i) {
    const Value* n = platform::find(after[i].asDictionary(), "name");
    return n ? n->asString() : std::string("(none)");
  };
  // The oldest pairings not connected went: old-0 and old-1; "Kept" stays at the front.
  EXPECT_EQ(name(0), "Kept");
  EXPECT_EQ(name(1), "old-2");
  EXPECT_EQ(name(after.size() - 2), "(none)");
  EXPECT_EQ(name(after.size() - 1), "New");

  // The same snapshot again changes nothing.
  const Dictionary before = state;
  EXPECT_FALSE(storeSnapshot(s, state));
  EXPECT_EQ(state, before);
}

// The stand-in on the state file itself, as the host reads and writes it under its lock.
class LargeStateListTest : public test::TempDeviceTest {
 protected:
  static constexpr size_t kEntries = 80'000;

  void SetUp() override {
    TempDeviceTest::SetUp();
    Dictionary state = serviceStateDefaults();
    Array connected;
    Array paired;
    for (const auto& n : numbered("Speaker ", kEntries)) {
      connected.push_back(Value(n));
      paired.push_back(Value(Dictionary{{"name", Value(n)}}));
    }
    state.insert_or_assign(kStateConnectedBluetooth, Value(std::move(connected)));
    state.insert_or_assign("PairedBluetoothDevices", Value(std::move(paired)));
    ASSERT_TRUE(platform::writePropertyListFile(statePath(), Value(std::move(state))));
  }

  std::filesystem::path statePath() const { return root() / "device.plist"; }

  ServiceStep step(const Event& e) {
    return handleServiceEvent(e, [this](const auto& change) -> platform::Expected<void> {
      const auto outcome = platform::updatePropertyListFile(statePath(), change);
      if (outcome.result == platform::DictionaryUpdate::Result::Failed) {
        return platform::Error{statePath().string(), outcome.error.message()};
      }
      return {};
    });
  }

  Dictionary stored() const {
    auto v = platform::readPropertyListFile(statePath());
    return v && v->isDictionary() ? v->asDictionary() : Dictionary{};
  }
  std::vector<std::string> storedTexts(const char* key) const {
    std::vector<std::string> out;
    const Dictionary d = stored();
    for (const auto& e : platform::find(d, key)->asArray()) {
      out.push_back(e.isDictionary() ? platform::find(e.asDictionary(), "name")->asString()
                                     : e.asString());
    }
    return out;
  }
};

TEST_F(LargeStateListTest, EventsOnEightyThousandConnectedDevices) {
  ASSERT_TRUE(platform::writePropertyList(
      kBluetoothTrustListPath, Value(Dictionary{{trustKey("Speaker 5"), Value(false)},
                                                {trustKey("Speaker 79998"), Value(true)}})));
  const std::string before = readBytes("/device.plist");

  // The lock finds the one trusted device near the end, and changes nothing in the file.
  auto s = step(event::Lock{});
  EXPECT_TRUE(s.problems.empty());
  ASSERT_EQ(s.actions.size(), 1u);
  const auto& passcode = std::get<action::Passcode>(s.actions[0]);
  EXPECT_TRUE(passcode.skipped);
  EXPECT_EQ(passcode.reason, "trusted Bluetooth device Speaker 79998 is connected");
  EXPECT_EQ(readBytes("/device.plist"), before);

  // A disconnect in the middle takes out that device alone; its pairing stays.
  s = step(event::BluetoothDisconnect{"Speaker 40000"});
  EXPECT_TRUE(s.problems.empty());
  auto expected = numbered("Speaker ", kEntries);
  expected.erase(expected.begin() + 40000);
  EXPECT_EQ(storedTexts(kStateConnectedBluetooth), expected);
  EXPECT_EQ(storedTexts("PairedBluetoothDevices"), numbered("Speaker ", kEntries));

  // A device connected already adds nothing; a new one trims both lists to the newest.
  s = step(event::BluetoothConnect{"Speaker 3"});
  EXPECT_EQ(storedTexts(kStateConnectedBluetooth).size(), kEntries - 1);
  s = step(event::BluetoothConnect{"Headphones"});
  EXPECT_TRUE(s.problems.empty());
  expected.erase(expected.begin(), expected.end() - (kMaxStateListEntries - 1));
  expected.push_back("Headphones");
  EXPECT_EQ(storedTexts(kStateConnectedBluetooth), expected);
  EXPECT_EQ(storedTexts("PairedBluetoothDevices"), expected);
}

TEST_F(LargeStateListTest, EventsOnEightyThousandNetworks) {
  Dictionary state = stored();
  Array range;
  const auto names = numbered("network-", kEntries);
  for (const auto& n : names) range.push_back(networkValue(net(n)));
  Array known(range.size());
  for (size_t i = 0; i < names.size(); ++i) known[i] = Value(names[i]);
  state.insert_or_assign(kStateNetworksInRange, Value(std::move(range)));
  state.insert_or_assign(kStateKnownNetworks, Value(std::move(known)));
  ASSERT_TRUE(platform::writePropertyListFile(statePath(), Value(std::move(state))));
  ASSERT_TRUE(platform::writePropertyList(
      kPreferenceDomainPath,
      Value(Dictionary{{"knowNetworks", Value(true)}, {"blackList1", Value("network-79999")}})));

  // Joining one from the middle marks it joined in place and adds nothing.
  auto s = step(event::Join{net("network-40000")});
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(s.device.joined, net("network-40000"));
  EXPECT_EQ(s.device.networksInRange.size(), kEntries);
  EXPECT_EQ(s.device.knownNetworks, names);

  s = step(event::WifiListShown{});
  const auto& list = std::get<action::WifiList>(s.actions.at(0));
  ASSERT_EQ(list.networks.size(), kEntries);
  EXPECT_TRUE(list.networks[40000].joined);
  EXPECT_EQ(list.networks.back().name, "network-79999");
  EXPECT_EQ(list.knownNetworks, names);

  // The blacklisted last one turns Wi-Fi off; a new one trims both lists to the newest.
  s = step(event::Join{net("network-79999")});
  EXPECT_FALSE(s.device.wifiOn);
  s = step(event::Join{net("Cafe")});
  std::vector<std::string> newest(names.end() - (kMaxStateListEntries - 1), names.end());
  newest.push_back("Cafe");
  EXPECT_EQ(storedTexts(kStateKnownNetworks), newest);
  EXPECT_EQ(storedTexts(kStateNetworksInRange), newest);
  EXPECT_EQ(s.device.joined, net("Cafe"));
}

}  // namespace
}  // namespace zephlo::servicestandin
