// The service stand-in's decisions as tables: each setting on and off, the whitelist and the
// blacklist matched exactly as typed, trusted and untrusted Bluetooth devices, the add-on off.
#include <gtest/gtest.h>

#include "prefcontract/PreferenceKeys.h"
#include "prefcontract/SignalNames.h"
#include "servicestandin/ServiceActionText.h"
#include "servicestandin/ServiceDecisions.h"

namespace zephlo::servicestandin {
namespace {

using platform::Dictionary;
using platform::Value;

Network net(std::string name, int rssi = -50) {
  return {std::move(name), rssi, "WPA2", "02:00:00:00:00:01"};
}

DeviceSnapshot connectedTo(std::string name) {
  DeviceSnapshot d;
  d.joined = net(name);
  d.networksInRange = {net(name)};
  d.knownNetworks = {name};
  return d;
}

// Whitelist "Home", blacklist "Bad" (in the last field), and whatever the case adds.
Dictionary domainWith(Dictionary extra) {
  Dictionary d{{"whiteList1", Value("Home")}, {"blackList10", Value("Bad")}};
  for (auto& [k, v] : extra) d.insert_or_assign(k, v);
  return d;
}

Dictionary trustList(std::initializer_list<std::pair<const char*, bool>> entries) {
  Dictionary d;
  for (const auto& [name, on] : entries) d[trustKey(name)] = Value(on);
  return d;
}

// Each action as a short word or two, so that a table row reads as the list of what happens.
std::string shortForm(const Action& a) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, action::Banner>) return "banner " + x.message;
        if constexpr (std::is_same_v<T, action::CopyName>) return "copy " + x.name;
        if constexpr (std::is_same_v<T, action::HistoryLine>) return "history " + x.line;
        if constexpr (std::is_same_v<T, action::Passcode>)
          return x.skipped ? "passcode skipped" : "passcode asked";
        if constexpr (std::is_same_v<T, action::Cellular>)
          return x.on ? "cellular on" : "cellular off";
        if constexpr (std::is_same_v<T, action::WifiOff>) return "wifi-off " + x.network;
        if constexpr (std::is_same_v<T, action::Bluetooth>)
          return x.trusted ? "bluetooth trusted" : "bluetooth untrusted";
        if constexpr (std::is_same_v<T, action::OpenWifi>) return "open-wifi " + x.url;
        return std::string(actionKind(Action(x)));
      },
      a);
}

std::vector<std::string> shortForms(const Decision& d) {
  std::vector<std::string> out;
  for (const auto& a : d.actions) out.push_back(shortForm(a));
  return out;
}

struct Case {
  const char* what;
  Dictionary domain;
  DeviceSnapshot device;
  Event event;
  std::vector<std::string> expected;
  Dictionary trust = {};
};

const Value yes(true), no(false);

TEST(ServiceDecisions, EachSettingOnAndOff) {
  DeviceSnapshot offByService = connectedTo("Home");
  offByService.cellularData = false;
  offByService.cellularOffByService = true;
  DeviceSnapshot offline;
  DeviceSnapshot wifiOff;
  wifiOff.wifiOn = false;

  const std::vector<Case> cases = {
      {"join, defaults",
       domainWith({}),
       offline,
       event::Join{net("Cafe")},
       {"banner Connected to Cafe", "history T joined Cafe"}},
      {"wifiLog off",
       domainWith({{"wifiLog", no}}),
       offline,
       event::Join{net("Cafe")},
       {"banner Connected to Cafe"}},
      {"ssidCopy on",
       domainWith({{"ssidCopy", yes}}),
       offline,
       event::Join{net("Cafe")},
       {"banner Connected to Cafe", "copy Cafe", "history T joined Cafe"}},
      {"whitelisted: no banner, no copy",
       domainWith({{"ssidCopy", yes}}),
       offline,
       event::Join{net("Home")},
       {"note", "history T joined Home"}},
      {"notifyWhite on",
       domainWith({{"notifyWhite", yes}}),
       offline,
       event::Join{net("Home")},
       {"banner Connected to Home", "history T joined Home"}},
      {"disableCell on a whitelisted network",
       domainWith({{"disableCell", yes}}),
       offline,
       event::Join{net("Home")},
       {"note", "history T joined Home", "cellular off"}},
      {"disableCell elsewhere",
       domainWith({{"disableCell", yes}}),
       offline,
       event::Join{net("Cafe")},
       {"banner Connected to Cafe", "history T joined Cafe"}},
      {"disableCell: joining elsewhere turns it back on",
       domainWith({{"disableCell", yes}}),
       offByService,
       event::Join{net("Cafe")},
       {"banner Connected to Cafe", "history T joined Cafe", "cellular on"}},
      {"blacklisted, alert on",
       domainWith({}),
       offline,
       event::Join{net("Bad")},
       {"wifi-off Bad", "alert", "history T turned Wi-Fi off at Bad (blacklisted)"}},
      {"blacklisted, alert off",
       domainWith({{"alert", no}}),
       offline,
       event::Join{net("Bad")},
       {"wifi-off Bad", "history T turned Wi-Fi off at Bad (blacklisted)"}},
      {"onlyWhiteList, another network",
       domainWith({{"onlyWhiteList", yes}, {"wifiLog", no}}),
       offline,
       event::Join{net("Cafe")},
       {"wifi-off Cafe", "alert"}},
      {"onlyWhiteList, the whitelisted one",
       domainWith({{"onlyWhiteList", yes}}),
       offline,
       event::Join{net("Home")},
       {"note", "history T joined Home"}},
      {"onlyWhiteList with an empty whitelist",
       {{"onlyWhiteList", yes}, {"alert", no}},
       offline,
       event::Join{net("Home")},
       {"wifi-off Home", "history T turned Wi-Fi off at Home (not whitelisted)"}},
      {"leave, defaults: no banner without Wi-Fi",
       domainWith({}),
       connectedTo("Cafe"),
       event::Leave{},
       {"note", "history T left Cafe"}},
      {"useNoWifi on",
       domainWith({{"useNoWifi", yes}}),
       connectedTo("Cafe"),
       event::Leave{},
       {"banner Disconnected from Cafe", "history T left Cafe"}},
      {"useNoWifi on, leaving a whitelisted network",
       domainWith({{"useNoWifi", yes}}),
       connectedTo("Home"),
       event::Leave{},
       {"note", "history T left Home"}},
      {"leaving where cellular data was turned off",
       domainWith({{"disableCell", yes}}),
       offByService,
       event::Leave{},
       {"note", "history T left Home", "cellular on"}},
      {"leave while not connected", domainWith({}), offline, event::Leave{}, {"note"}},
      {"lock on a whitelisted network",
       domainWith({}),
       connectedTo("Home"),
       event::Lock{},
       {"passcode skipped"}},
      {"useNoPass off",
       domainWith({{"useNoPass", no}}),
       connectedTo("Home"),
       event::Lock{},
       {"passcode asked"}},
      {"lock elsewhere, noBlacklist off",
       domainWith({}),
       connectedTo("Cafe"),
       event::Lock{},
       {"passcode asked"}},
      {"noBlacklist on",
       domainWith({{"noBlacklist", yes}}),
       connectedTo("Cafe"),
       event::Lock{},
       {"passcode skipped"}},
      {"noBlacklist on a blacklisted network",
       domainWith({{"noBlacklist", yes}}),
       connectedTo("Bad"),
       event::Lock{},
       {"passcode asked"}},
      {"noBlacklist without Wi-Fi",
       domainWith({{"noBlacklist", yes}}),
       offline,
       event::Lock{},
       {"passcode asked"}},
      {"change signal: onlyWhiteList now on",
       domainWith({{"onlyWhiteList", yes}}),
       connectedTo("Cafe"),
       event::Signal{std::string(kChangeSignal)},
       {"reread", "wifi-off Cafe", "alert",
        "history T turned Wi-Fi off at Cafe (not whitelisted)"}},
      {"change signal: disableCell now on",
       domainWith({{"disableCell", yes}}),
       connectedTo("Home"),
       event::Signal{std::string(kChangeSignal)},
       {"reread", "cellular off"}},
      {"change signal: disableCell now off",
       domainWith({}),
       offByService,
       event::Signal{std::string(kChangeSignal)},
       {"reread", "cellular on"}},
      {"banner request",
       domainWith({}),
       connectedTo("Home"),
       event::Signal{std::string(kBannerRequest)},
       {"banner Connected to Home"}},
      {"banner request, ssidCopy on",
       domainWith({{"ssidCopy", yes}}),
       connectedTo("Cafe"),
       event::Signal{std::string(kBannerRequest)},
       {"banner Connected to Cafe", "copy Cafe"}},
      {"banner request without Wi-Fi, useNoWifi off",
       domainWith({}),
       offline,
       event::Signal{std::string(kBannerRequest)},
       {"note"}},
      {"banner request without Wi-Fi, useNoWifi on",
       domainWith({{"useNoWifi", yes}}),
       offline,
       event::Signal{std::string(kBannerRequest)},
       {"banner Not connected to Wi-Fi"}},
      {"banner request, Wi-Fi off, useNoWifi on",
       domainWith({{"useNoWifi", yes}}),
       wifiOff,
       event::Signal{std::string(kBannerRequest)},
       {"banner Wi-Fi is off"}},
      {"Wi-Fi request",
       domainWith({}),
       offline,
       event::Signal{std::string(kWifiRequest)},
       {"open-wifi prefs:root=WIFI"}},
      {"Bluetooth signal",
       domainWith({}),
       offline,
       event::Signal{std::string(kBluetoothSignal)},
       {"reread"}},
      {"a name that is no signal", domainWith({}), offline, event::Signal{"com.example.other"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortForms(decide(c.domain, c.trust, c.device, c.event, "T")), c.expected) << c.what;
  }
}

TEST(ServiceDecisions, ListsMatchNamesExactlyAsTyped) {
  const std::vector<std::pair<Dictionary, std::string>> whitelisted = {
      {{{"whiteList1", Value("Home")}}, "Home"},
      {{{"whiteList5", Value("Home")}}, "Home"},
      {{{"whiteList3", Value("Home ")}}, "Home "},
      {{{"whiteList2", Value("Café 5G")}}, "Café 5G"},
  };
  for (const auto& [domain, name] : whitelisted) {
    EXPECT_TRUE(onWhitelist(domain, name)) << "\"" << name << "\"";
  }
  const std::vector<std::pair<Dictionary, std::string>> notWhitelisted = {
      {{{"whiteList1", Value("Home")}}, "home"},  {{{"whiteList1", Value("Home")}}, "Home "},
      {{{"whiteList1", Value(" Home")}}, "Home"}, {{{"whiteList1", Value("")}}, ""},
      {{{"whiteList6", Value("Home")}}, "Home"},  // five fields only
      {{{"blackList1", Value("Home")}}, "Home"},  // the other list
      {{{"whiteList1", Value(1)}}, "1"},          // not a text
  };
  for (const auto& [domain, name] : notWhitelisted) {
    EXPECT_FALSE(onWhitelist(domain, name)) << "\"" << name << "\"";
  }
  EXPECT_TRUE(onBlacklist({{"blackList10", Value("Bad")}}, "Bad"));
  EXPECT_FALSE(onBlacklist({{"blackList11", Value("Bad")}}, "Bad"));
  EXPECT_FALSE(onBlacklist({{"blackList1", Value("BAD")}}, "Bad"));

  // And the same rule where it acts: a blank typed after the name keeps the passcode asked.
  const auto lock = [](Dictionary domain) {
    return shortForms(decide(domain, {}, connectedTo("Home"), event::Lock{}, "T"));
  };
  EXPECT_EQ(lock({{"whiteList1", Value("Home ")}}), std::vector<std::string>{"passcode asked"});
  EXPECT_EQ(lock({{"whiteList4", Value("Home")}}), std::vector<std::string>{"passcode skipped"});
}

TEST(ServiceDecisions, TrustedBluetoothDevicesSkipThePasscode) {
  DeviceSnapshot d;
  d.connectedBluetooth = {"Keyboard", "Headphones"};
  const auto lock = [&](Dictionary trust) {
    auto actions = decide({}, trust, d, event::Lock{}, "T").actions;
    return std::get<action::Passcode>(actions.at(0));
  };
  EXPECT_TRUE(lock(trustList({{"Headphones", true}})).skipped);
  EXPECT_NE(lock(trustList({{"Headphones", true}})).reason.find("Headphones"), std::string::npos);
  EXPECT_FALSE(lock(trustList({{"Headphones", false}})).skipped);
  EXPECT_FALSE(lock(trustList({{"Speaker", true}})).skipped);     // trusted, not connected
  EXPECT_FALSE(lock(trustList({{"headphones", true}})).skipped);  // another name, another key
  EXPECT_FALSE(lock({}).skipped);

  const auto connect = [&](const char* name) {
    return shortForms(
        decide({}, trustList({{"Headphones", true}}), {}, event::BluetoothConnect{name}, "T"));
  };
  EXPECT_EQ(connect("Headphones"), std::vector<std::string>{"bluetooth trusted"});
  EXPECT_EQ(connect("Keyboard"), std::vector<std::string>{"bluetooth untrusted"});
  // The key is SHA-1 of the name's UTF-8 bytes, as the Bluetooth pane writes it.
  EXPECT_EQ(trustKey("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(ServiceDecisions, WhileDisabledOnlyTheTwoRequestsAct) {
  const Dictionary off{{"enabled", no},
                       {"whiteList1", Value("Home")},
                       {"disableCell", yes},
                       {"onlyWhiteList", yes},
                       {"ssidCopy", yes}};
  DeviceSnapshot bt;
  bt.connectedBluetooth = {"Headphones"};
  const auto trust = trustList({{"Headphones", true}});
  const std::vector<Case> cases = {
      {"join", off, {}, event::Join{net("Cafe")}, {"note"}},
      {"leave", off, connectedTo("Home"), event::Leave{}, {"note"}},
      {"lock with a trusted device", off, bt, event::Lock{}, {"passcode asked"}, trust},
      {"connect", off, {}, event::BluetoothConnect{"Headphones"}, {"note"}},
      {"change signal",
       off,
       connectedTo("Cafe"),
       event::Signal{std::string(kChangeSignal)},
       {"reread", "note"}},
      {"banner request",
       off,
       connectedTo("Cafe"),
       event::Signal{std::string(kBannerRequest)},
       {"banner Connected to Cafe", "copy Cafe"}},
      {"Wi-Fi request",
       off,
       {},
       event::Signal{std::string(kWifiRequest)},
       {"open-wifi prefs:root=WIFI"}},
  };
  for (const auto& c : cases) {
    const auto d = decide(c.domain, c.trust, c.device, c.event, "T");
    EXPECT_EQ(shortForms(d), c.expected) << c.what;
  }
  // The device's own change still happens: the network is joined, Wi-Fi stays on.
  const auto join = decide(off, {}, {}, event::Join{net("Cafe")}, "T");
  ASSERT_TRUE(join.device.joined);
  EXPECT_TRUE(join.device.wifiOn);
  const auto wifi = decide(off, {}, {}, event::WifiListShown{}, "T");
  EXPECT_FALSE(std::get<action::WifiList>(wifi.actions.at(0)).applied);
}

TEST(ServiceDecisions, TheBannerFollowsItsSettings) {
  struct BannerCase {
    const char* what;
    Dictionary domain;
    double platformVersion;
    bool sound;
    std::string tap;
    std::string gesture;
    std::optional<double> scroll;
  };
  const std::vector<BannerCase> cases = {
      {"defaults", {}, 1751.108, true, "Open WiFi", "swipe down", 300},
      {"sound off", {{"sound", no}}, 1751.108, false, "Open WiFi", "swipe down", 300},
      {"bannerAction 1",
       {{"bannerAction", Value(1)}},
       1751.108,
       true,
       "Open Zephlo",
       "swipe down",
       300},
      {"bannerAction 0",
       {{"bannerAction", Value(0)}},
       1751.108,
       true,
       "Open WiFi",
       "swipe down",
       300},
      {"oneTapNC off", {{"oneTapNC", no}}, 1751.108, true, "Open WiFi", "", std::nullopt},
      {"before 1443: one tap, no scroll size",
       {{"scrollSize", Value(450.0)}},
       1400,
       true,
       "Open WiFi",
       "one tap",
       std::nullopt},
      {"scrollSize", {{"scrollSize", Value(450.0)}}, 1443.0, true, "Open WiFi", "swipe down", 450},
      {"scrollSize past its range",
       {{"scrollSize", Value(9999)}},
       1751.108,
       true,
       "Open WiFi",
       "swipe down",
       600},
      {"values of no use take the defaults",
       {{"sound", Value(Dictionary{})}, {"scrollSize", Value("big")}, {"bannerAction", Value("x")}},
       1751.108,
       true,
       "Open WiFi",
       "swipe down",
       300},
  };
  for (const auto& c : cases) {
    DeviceSnapshot d = connectedTo("Cafe");
    d.platformVersion = c.platformVersion;
    const auto out = decide(c.domain, {}, d, event::Signal{std::string(kBannerRequest)}, "T");
    const auto& b = std::get<action::Banner>(out.actions.at(0));
    EXPECT_EQ(b.sound, c.sound) << c.what;
    EXPECT_EQ(b.tap, c.tap) << c.what;
    EXPECT_EQ(b.clearGesture, c.gesture) << c.what;
    EXPECT_EQ(b.scrollSize, c.scroll) << c.what;
  }
}

TEST(ServiceDecisions, TheWifiListShowsWhatItsOptionsSay) {
  DeviceSnapshot d = connectedTo("Home");
  d.networksInRange = {net("Home", -40), net("Bad", -60), net("Faint", -90)};
  d.knownNetworks = {"Home", "Old"};
  const auto list = [&](Dictionary extra) {
    const auto out = decide(domainWith(std::move(extra)), {}, d, event::WifiListShown{}, "T");
    return std::get<action::WifiList>(out.actions.at(0));
  };

  const auto defaults = list({});
  EXPECT_TRUE(defaults.applied);
  EXPECT_TRUE(defaults.pullToRefresh);
  ASSERT_EQ(defaults.networks.size(), 2u);
  EXPECT_EQ(defaults.weakHidden, 1);
  const auto& home = defaults.networks[0];
  EXPECT_TRUE(home.joined);
  EXPECT_EQ(home.rssi, -40);
  EXPECT_EQ(home.security, "WPA2");
  EXPECT_FALSE(home.mac);
  EXPECT_EQ(home.mark, "whitelist");
  EXPECT_EQ(defaults.networks[1].mark, "blacklist");
  EXPECT_EQ(defaults.knownNetworks, (std::vector<std::string>{"Home", "Old"}));

  EXPECT_FALSE(list({{"reflesh", no}}).pullToRefresh);
  EXPECT_FALSE(list({{"knowNetworks", no}}).knownNetworks);
  EXPECT_EQ(list({{"rssiLimit", yes}}).networks.size(), 3u);
  EXPECT_EQ(list({{"rssiLimit", yes}}).weakHidden, 0);
  EXPECT_EQ(list({{"macAddress", yes}}).networks[0].mac, "02:00:00:00:00:01");
  EXPECT_FALSE(list({{"security", no}}).networks[0].security);
  EXPECT_FALSE(list({{"showRSSI", no}}).networks[0].rssi);
  EXPECT_EQ(list({{"showNotify", no}}).networks[0].mark, "");

  // A weak network that is the joined one is listed all the same.
  d.joined = net("Faint", -90);
  EXPECT_EQ(list({}).networks.size(), 3u);
}

TEST(ServiceDecisions, TheDeviceStateFollowsTheEvents) {
  const Dictionary domain = domainWith({{"disableCell", yes}});
  DeviceSnapshot d;
  d = decide(domain, {}, d, event::Join{net("Home")}, "T").device;
  EXPECT_EQ(d.joined, net("Home"));
  EXPECT_FALSE(d.cellularData);
  EXPECT_TRUE(d.cellularOffByService);
  d = decide(domain, {}, d, event::Join{net("Home", -70)}, "T").device;
  EXPECT_EQ(d.networksInRange, std::vector<Network>{net("Home", -70)});  // updated, not added
  EXPECT_EQ(d.knownNetworks, std::vector<std::string>{"Home"});
  d = decide(domain, {}, d, event::Join{net("Bad")}, "T").device;
  EXPECT_FALSE(d.wifiOn);
  EXPECT_FALSE(d.joined);
  EXPECT_TRUE(d.cellularData);
  EXPECT_FALSE(d.cellularOffByService);
  EXPECT_EQ(d.knownNetworks, (std::vector<std::string>{"Home", "Bad"}));

  // Cellular data that the service did not turn off stays off.
  d.cellularData = false;
  d = decide(domain, {}, d, event::Join{net("Cafe")}, "T").device;
  EXPECT_FALSE(d.cellularData);

  d = decide(domain, {}, d, event::BluetoothConnect{"Headphones"}, "T").device;
  d = decide(domain, {}, d, event::BluetoothConnect{"Headphones"}, "T").device;
  EXPECT_EQ(d.connectedBluetooth, std::vector<std::string>{"Headphones"});
  const auto gone = decide(domain, {}, d, event::BluetoothDisconnect{"Headphones"}, "T");
  EXPECT_TRUE(gone.device.connectedBluetooth.empty());
  EXPECT_EQ(
      shortForms(decide(domain, {}, gone.device, event::BluetoothDisconnect{"Headphones"}, "T")),
      std::vector<std::string>{"note"});
}

TEST(ServiceDecisions, WhatTheServiceTookComesBackWithItsReason) {
  DeviceSnapshot offByService = connectedTo("Home");
  offByService.cellularData = false;
  offByService.cellularOffByService = true;
  const Dictionary cell = domainWith({{"disableCell", yes}});
  const auto change = event::Signal{std::string(kChangeSignal)};
  struct Back {
    const char* what;
    Dictionary domain;
    Event event;
    std::string reason;  // empty: cellular data stays off
  };
  const std::vector<Back> cases = {
      {"the add-on switched off", domainWith({{"disableCell", yes}, {"enabled", no}}), change,
       "\"Enabled\" is off"},
      {"the setting switched off", domainWith({{"disableCell", no}}), change,
       "\"Disable Cellular Data\" is off"},
      {"the network taken off the whitelist", Dictionary{{"disableCell", yes}}, change,
       "not on a whitelisted network"},
      {"another network joined", cell, event::Join{net("Cafe")}, "not on a whitelisted network"},
      {"the network left", cell, event::Leave{}, "no longer on a whitelisted network"},
      {"nothing changed", cell, change, ""},
  };
  for (const auto& c : cases) {
    const auto d = decide(c.domain, {}, offByService, c.event, "T");
    std::string reason;
    for (const auto& a : d.actions) {
      if (const auto* on = std::get_if<action::Cellular>(&a); on && on->on) reason = on->reason;
    }
    EXPECT_EQ(reason, c.reason) << c.what;
    EXPECT_EQ(d.device.cellularData, !c.reason.empty()) << c.what;
    EXPECT_EQ(d.device.cellularOffByService, c.reason.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zephlo::servicestandin
