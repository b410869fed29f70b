// The pane read rule and pane write rule: the one getter and setter pair behind every row that
// stores a value in the root, whitelist, blacklist and Wi-Fi display panes.
//
// Nothing is cached: every read reads the whole file afresh, every write rewrites it whole. A
// write is a read-modify-write under the writers' lock (PropertyListFile.h), so writers of
// different keys never lose each other's change; a file that is not a dictionary is replaced by
// one that holds only the value just written, and a file that could not be read is left as it
// was. The change signal follows every write, failed or not. Main thread.
#pragma once

#include <string_view>

#include "platform/base/Value.h"
#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferenceKeys.h"

namespace zephlo {

// The stored value of key, as stored (of whatever type); else rowDefault (nothing for none).
platform::Value paneRead(std::string_view key, const platform::Value& rowDefault);

// Stores value under key (a nothing value removes the key), keeping every other entry, then
// posts the change signal. The outcome is for tests and tools; the panes ignore it.
platform::DictionaryUpdate paneWrite(std::string_view key, const platform::Value& value);

}  // namespace zephlo
