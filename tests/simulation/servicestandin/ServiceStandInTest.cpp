// The service stand-in's side of the file contract: every event reads the files afresh, a file
// missing or unreadable means the defaults, the history log only gains lines and the other two
// files are never written; and its keys in the device's state file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "servicestandin/ServiceDeviceState.h"
#include "servicestandin/ServiceStandIn.h"
#include "tests/support/TempDevice.h"

namespace zephlo::servicestandin {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

class ServiceStandInTest : public test::TempDeviceTest {
 protected:
  // The device's state kept in memory, as a locked read-modify-write would keep it.
  ServiceStep step(const Event& e) {
    return handleServiceEvent(e, [this](const auto& change) -> platform::Expected<void> {
      change(state_);
      return {};
    });
  }
  void writeDomain(Dictionary d) {
    ASSERT_TRUE(platform::writePropertyList(kPreferenceDomainPath, Value(std::move(d))));
  }
  Dictionary state_;
};

Network net(std::string name) { return {std::move(name), -50, "WPA2", "02:00:00:00:00:01"}; }

TEST_F(ServiceStandInTest, EachEventReadsTheDomainAfresh) {
  writeDomain({{"enabled", Value(false)}});
  EXPECT_TRUE(std::holds_alternative<action::Note>(step(event::Join{net("Cafe")}).actions.at(0)));

  writeDomain({{"sound", Value(false)}});
  auto banner = step(event::Signal{"com.tavrin.zephlox.activator-on"});
  EXPECT_FALSE(std::get<action::Banner>(banner.actions.at(0)).sound);

  // Gone, as after "Reset Settings": the key table's defaults.
  std::filesystem::remove(hostPath(kPreferenceDomainPath));
  banner = step(event::Signal{"com.tavrin.zephlox.activator-on"});
  EXPECT_TRUE(std::get<action::Banner>(banner.actions.at(0)).sound);
  EXPECT_TRUE(banner.problems.empty());
}

TEST_F(ServiceStandInTest, AnUnreadableFileMeansTheDefaults) {
  // A directory where the domain should be: a read that fails, not content.
  std::filesystem::create_directories(hostPath(kPreferenceDomainPath));
  std::filesystem::create_directories(hostPath(kBluetoothTrustListPath));
  const auto s = step(event::Lock{});
  ASSERT_EQ(s.actions.size(), 1u);
  EXPECT_FALSE(std::get<action::Passcode>(s.actions[0]).skipped);
  EXPECT_TRUE(s.problems.empty());
}

TEST_F(ServiceStandInTest, TheHistoryLogOnlyGainsLinesAndNoOtherFileIsWritten) {
  writeDomain({{"whiteList1", Value("Home")}});
  const std::string domainBytes = readBytes(kPreferenceDomainPath);
  ASSERT_TRUE(platform::writePropertyList(
      kHistoryLogPath,
      Value(Dictionary{{"History", Value(Array{Value("earlier line")})}, {"Other", Value(7)}})));

  step(event::Join{net("Home")});
  step(event::Leave{});
  step(event::Lock{});

  const Dictionary log = platform::readDictionary(kHistoryLogPath);
  const auto& lines = platform::find(log, "History")->asArray();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], Value("earlier line"));
  EXPECT_NE(lines[1].asString().find(" joined Home"), std::string::npos);
  EXPECT_NE(lines[2].asString().find(" left Home"), std::string::npos);
  EXPECT_EQ(*platform::find(log, "Other"), Value(7));
  EXPECT_EQ(readBytes(kPreferenceDomainPath), domainBytes);
  EXPECT_FALSE(std::filesystem::exists(hostPath(kBluetoothTrustListPath)));
  EXPECT_TRUE(signals().posted().empty());
}

TEST_F(ServiceStandInTest, AStateThatCannotBeKeptStillGetsAnAnswer) {
  const auto s = handleServiceEvent(event::Join{net("Cafe")}, [](const auto&) {
    return platform::Expected<void>(
        platform::Error{"device.plist", "cannot write device.plist: Permission denied", EACCES});
  });
  ASSERT_FALSE(s.actions.empty());
  EXPECT_TRUE(std::holds_alternative<action::Banner>(s.actions[0]));
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_NE(s.problems[0].find("Permission denied"), std::string::npos);
}

TEST(ServiceDeviceState, KeepsTheSnapshotAndReadsOldFilesWithDefaults) {
  DeviceSnapshot s;
  s.wifiOn = false;
  s.cellularData = false;
  s.cellularOffByService = true;
  s.joined = net("Home");
  s.networksInRange = {net("Home"), net("Cafe")};
  s.knownNetworks = {"Home"};
  s.connectedBluetooth = {"Headphones"};
  Dictionary state{{"CoreFoundationVersion", Value(1400.0)},
                   {"PairedBluetoothDevices", Value(Array{Value(Dictionary{})})}};
  storeSnapshot(s, state);
  s.platformVersion = 1400.0;
  EXPECT_EQ(snapshotOf(state), s);
  // A device that connects is paired too; a paired one without a name stays as it was.
  EXPECT_EQ(platform::find(state, "PairedBluetoothDevices")->asArray().size(), 2u);

  s.joined.reset();
  storeSnapshot(s, state);
  EXPECT_FALSE(platform::find(state, kStateJoinedNetwork));

  EXPECT_EQ(snapshotOf({}), DeviceSnapshot{});
}

TEST(ServiceDeviceState, RefusesValuesItCannotUse) {
  const std::vector<std::pair<const char*, Value>> refused = {
      {kStateWifiOn, Value(1)},
      {kStateJoinedNetwork, Value(Dictionary{{"name", Value("")}})},
      {kStateJoinedNetwork, Value(Dictionary{{"name", Value("Home")}, {"rssi", Value(5)}})},
      {kStateNetworksInRange, Value(Array{Value("Home")})},
      {kStateKnownNetworks, Value(Array{Value(1)})},
      {kStateConnectedBluetooth, Value("Headphones")},
  };
  for (const auto& [key, value] : refused) {
    EXPECT_TRUE(validateServiceStateValue(key, value)) << key << " " << platform::describe(value);
  }
  EXPECT_FALSE(validateServiceStateValue(
      kStateNetworksInRange,
      Value(Array{Value(Dictionary{{"name", Value("Home")}, {"rssi", Value(-90)}})})));
}

}  // namespace
}  // namespace zephlo::servicestandin
