// The Bluetooth trust list's rules, for the Bluetooth device pane: SHA1 of a paired device's
// name -> the boolean of its switch. Entries are never removed one by one; a write keeps every
// other entry as read, and is followed by the Bluetooth signal (never the change signal). Main
// thread.
#pragma once

#include <string_view>

#include "platform/base/Value.h"
#include "platform/plist/PropertyListFile.h"

namespace zephlo {

// The whole list, read once (the pane takes its rows' defaults from it); empty when the file is
// missing or unreadable.
platform::Dictionary trustListEntries();

// The value stored for the device of that name, as stored; else rowDefault (also when the name's
// key cannot be made, reported as a failed read).
platform::Value trustListRead(std::string_view deviceName, const platform::Value& rowDefault);

// Stores value for the device of that name, then posts the Bluetooth signal. When the name's
// key cannot be made (SHA1.h) nothing is written: the update fails, reported as a failed write.
platform::DictionaryUpdate trustListWrite(std::string_view deviceName,
                                          const platform::Value& value);

}  // namespace zephlo
