// Where a line the user deleted from the history viewer stands in the file as it is now. The
// service may have added lines (before or after it) since the viewer read the file, and it
// must keep them: so the delete removes that one line from the fresh array, not the shown list.
#pragma once

#include <cstddef>
#include <optional>

#include "foundation/Value.h"

namespace zephlo::settings {

// `shown` is the list as the viewer showed it, `index` the row the user deleted, `fresh` the
// file's array now. The shown lines are matched, in order, to the fresh ones; the deleted line
// is the fresh line its row matched. When the shown lines are no longer all there, the same
// text's occurrence of the same rank is taken. nullopt: the line is gone from the file.
std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh);

// The same, with the shown list given as the viewer holds it after the delete: `remaining`, and
// the `deleted` line that stood at `index`. Saves copying a long list to keep it whole.
std::optional<std::size_t> locateDeletedLine(const platform::Array& remaining,
                                             const platform::Value& deleted, std::size_t index,
                                             const platform::Array& fresh);

}  // namespace zephlo::settings
