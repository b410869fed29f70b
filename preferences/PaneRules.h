// The pane read rule and pane write rule: the one getter and setter pair behind every row that
// stores a value in the root, whitelist, blacklist and Wi-Fi display panes, and the toggle
// write and reads of the Control Center tile and the Flipswitch switch.
//
// Nothing is cached: every read reads the whole file afresh, every write rewrites it whole. A
// write is a read-modify-write serialised across processes (FileLock), so writers of different
// keys never lose each other's change; a file that is not a dictionary is replaced by one that
// holds only the value just written. The change signal follows every write, failed or not.
#pragma once

#include <string_view>

#include "PreferenceKeys.h"
#include "foundation/Value.h"

namespace zephlo {

// The stored value of key, as stored (of whatever type); else rowDefault (nothing for none).
platform::Value paneRead(std::string_view key, const platform::Value& rowDefault);

// Stores value under key (a nothing value removes the key), keeping every other entry, then
// posts the change signal.
void paneWrite(std::string_view key, const platform::Value& value);

// The toggles' write: `enabled` set to value, by the pane write rule.
void toggleWriteEnabled(bool value);

// The toggles' reads: the key's truth (a number is true when non-zero, a text as the platform's
// boolValue reads it), true while the key or the file is missing or holds something else.
bool toggleReadEnabled();
bool toggleReadCcBanner();

}  // namespace zephlo
