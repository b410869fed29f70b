// The key table of the preference domain, declared once: each key with its type, its default
// (what a pane shows and the service assumes while the key is missing), its row's label and
// subtitle.
//
// Panes build their rows from these declarations and toggles take their keys from here, so a
// key, a type, a default or a label is written down in one place only. Keys are used literally,
// also where they are misspelt ("reflesh", "knowNetworks").
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/Value.h"

namespace zephlo {

enum class KeyType { Boolean, Integer, Real, Text };

std::string_view keyTypeName(KeyType type);

struct PreferenceKey {
  std::string_view name;
  KeyType type;
  // The default as a literal; a text key has none (an empty field).
  bool hasDefault;
  double defaultNumber;  // boolean: 0 or 1; integer and real: the value
  // The row's label and subtitle (English, the localisation key); legacyLabel, when not empty,
  // is the label before platform version 1443.0.
  std::string_view label;
  std::string_view subtitle;
  std::string_view legacyLabel = {};

  // The default as a value; nothing for a key without one.
  platform::Value defaultValue() const;
};

namespace keys {
// clang-format off
inline constexpr PreferenceKey enabled      {"enabled",      KeyType::Boolean, true, 1, "Enabled", "No respring required"};
inline constexpr PreferenceKey sound        {"sound",        KeyType::Boolean, true, 1, "Banner Sound & Vibrate", ""};
inline constexpr PreferenceKey ssidCopy     {"ssidCopy",     KeyType::Boolean, true, 0, "SSID Copy", ""};
inline constexpr PreferenceKey wifiLog      {"wifiLog",      KeyType::Boolean, true, 1, "SSID Log Save", ""};
inline constexpr PreferenceKey useNoWifi    {"useNoWifi",    KeyType::Boolean, true, 0, "Works without WiFi connect", ""};
inline constexpr PreferenceKey ccBanner     {"ccBanner",     KeyType::Boolean, true, 1, "Show banner with CC long press", "", "Show banner with FS long press"};
inline constexpr PreferenceKey bannerAction {"bannerAction", KeyType::Integer, true, 0, "Banner Action", ""};
inline constexpr PreferenceKey oneTapNC     {"oneTapNC",     KeyType::Boolean, true, 1, "Swipe Down Clear NC", "", "One Tap Clear NC"};
inline constexpr PreferenceKey scrollSize   {"scrollSize",   KeyType::Real,    true, 300, "Scroll Size", ""};
inline constexpr PreferenceKey useNoPass    {"useNoPass",    KeyType::Boolean, true, 1, "Skip Passcode", "Enter passcode automatically"};
inline constexpr PreferenceKey noBlacklist  {"noBlacklist",  KeyType::Boolean, true, 0, "Other than Blacklist", "Skip passcode when not Blacklist"};
inline constexpr PreferenceKey disableCell  {"disableCell",  KeyType::Boolean, true, 0, "Disable Cellular Data", "Turn off cellular data when connected to whitelist"};
inline constexpr PreferenceKey notifyWhite  {"notifyWhite",  KeyType::Boolean, true, 0, "Notify by whitelist", "The whitelist also notifies you of Wi-Fi changes."};
inline constexpr PreferenceKey whiteList1   {"whiteList1",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey whiteList2   {"whiteList2",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey whiteList3   {"whiteList3",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey whiteList4   {"whiteList4",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey whiteList5   {"whiteList5",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey onlyWhiteList{"onlyWhiteList",KeyType::Boolean, true, 0, "Connect only White List", "Turn off Wi-Fi except for Whitelists"};
inline constexpr PreferenceKey alert        {"alert",        KeyType::Boolean, true, 1, "Display Alert", "Show alert when turned off"};
inline constexpr PreferenceKey blackList1   {"blackList1",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList2   {"blackList2",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList3   {"blackList3",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList4   {"blackList4",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList5   {"blackList5",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList6   {"blackList6",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList7   {"blackList7",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList8   {"blackList8",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList9   {"blackList9",   KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey blackList10  {"blackList10",  KeyType::Text, false, 0, "SSID", ""};
inline constexpr PreferenceKey showNotify   {"showNotify",   KeyType::Boolean, true, 1, "Display Notify", "Show lable to Settings on Wi-Fi"};
inline constexpr PreferenceKey reflesh      {"reflesh",      KeyType::Boolean, true, 1, "Pull to Refresh", "Pull to Refresh Wi-Fi list"};
inline constexpr PreferenceKey knowNetworks {"knowNetworks", KeyType::Boolean, true, 1, "Show Known Networks", "Known Networks is displayed"};
inline constexpr PreferenceKey rssiLimit    {"rssiLimit",    KeyType::Boolean, true, 0, "Disable RSSI limit", "Displays weak RSSI signals Wi-Fi"};
inline constexpr PreferenceKey macAddress   {"macAddress",   KeyType::Boolean, true, 0, "Show MAC Address", "Display the Mac address in the Wi-Fi list"};
inline constexpr PreferenceKey security     {"security",     KeyType::Boolean, true, 1, "Show Security Type", "Show Wi-Fi Security Type"};
inline constexpr PreferenceKey showRSSI     {"showRSSI",     KeyType::Boolean, true, 1, "Show RSSI strength", "Display RSSI strength (dBm)"};
// clang-format on
}  // namespace keys

// Every key, in the order of the table.
inline constexpr std::array<PreferenceKey, 37> kPreferenceKeys{
    keys::enabled,      keys::sound,       keys::ssidCopy,      keys::wifiLog,
    keys::useNoWifi,    keys::ccBanner,    keys::bannerAction,  keys::oneTapNC,
    keys::scrollSize,   keys::useNoPass,   keys::noBlacklist,   keys::disableCell,
    keys::notifyWhite,  keys::whiteList1,  keys::whiteList2,    keys::whiteList3,
    keys::whiteList4,   keys::whiteList5,  keys::onlyWhiteList, keys::alert,
    keys::blackList1,   keys::blackList2,  keys::blackList3,    keys::blackList4,
    keys::blackList5,   keys::blackList6,  keys::blackList7,    keys::blackList8,
    keys::blackList9,   keys::blackList10, keys::showNotify,    keys::reflesh,
    keys::knowNetworks, keys::rssiLimit,   keys::macAddress,    keys::security,
    keys::showRSSI};

// The declaration of a key; nullopt for a key outside the table.
std::optional<PreferenceKey> preferenceKeyNamed(std::string_view name);

}  // namespace zephlo
