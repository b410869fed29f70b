/*
 * Defines the row interface's destructor out of line.
 */
#include "platform/plist/StringArrayRows.h"

namespace platform {

// The key function: vtable and typeinfo are emitted here.
StringArrayRows::~StringArrayRows() = default;

}  // namespace platform
