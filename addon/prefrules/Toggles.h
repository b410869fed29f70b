// The Control Center tile's and the Flipswitch switch's reads and writes of the preference
// domain: `enabled` and `ccBanner` read as truths, and `enabled` written by the pane write
// rule's read-modify-write, followed by the change signal. Main thread.
#pragma once

#include <optional>

#include "platform/plist/PropertyListFile.h"

namespace zephlo {

// The key's truth (a number is true when non-zero, a text as the platform's boolValue reads
// it); true while the key or the file is missing, unreadable or holds something else.
bool toggleReadEnabled();
bool toggleReadCcBanner();

// `enabled` set to value, then the change signal.
platform::DictionaryUpdate toggleWriteEnabled(bool value);

// The switch's apply: `enabled` set when a value is given; without one the file is written
// back as read (created empty when missing). Then the change signal, either way.
platform::DictionaryUpdate toggleApply(std::optional<bool> enabled);

}  // namespace zephlo
