// The history log's rules, for the network history viewer: the service adds lines to the
// "History" array; the viewer reads them, deletes one, or removes the whole file. Nothing is
// posted for any of them. Main thread.
//
// A delete removes exactly the line the user chose from the file as it is now, keeping every
// line the service added since the viewer read it. That line is known without doubt while the
// lines the viewer showed are all still in the file in their order, with at most new lines
// between them, and every place the chosen line could stand gives the same result; or, when
// other lines were removed or changed, while its text was the one copy shown and is the one copy
// in the file. Otherwise (the line gone, or copies of its text that could each be the chosen one)
// the delete changes nothing; the viewer then reloads.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/base/Value.h"
#include "platform/plist/StringArrayViews.h"

namespace zephlo {

// The "History" array, its texts as views into the file (StringArrayViews.h); nothing when the
// file or the array is missing, or the file unreadable.
std::optional<platform::StringArrayViews> historyLines();

enum class HistoryDelete {
  Deleted,        // the line is gone from the file
  NotIdentified,  // the line could not be told for sure in the file as it is now; nothing changed
  Failed,         // the file could not be read or written; nothing changed
};

// `remaining` is the viewer's list after it took out the `deleted` line (an array of that one
// line, StringArrayViews::take) that stood at `index`. A file in the writer's own form is
// rewritten from its bytes less that line's; any other is read whole, changed and written.
// Reports "file-written" with its outcome, as updateDictionary does.
HistoryDelete deleteHistoryLine(const platform::StringArrayViews& remaining,
                                const platform::StringArrayViews& deleted, std::size_t index);

// Removes the whole file (all its keys); a failure is ignored.
void clearHistory();

// Where the line that stood at `index` of `shown` stands in `fresh`, the file's array now; nullopt
// when it can't be told for sure (see above). The second form takes the shown list as the
// viewer holds it after the delete, which saves copying a long list to keep it whole.
std::optional<std::size_t> locateDeletedLine(const platform::Array& shown, std::size_t index,
                                             const platform::Array& fresh);
std::optional<std::size_t> locateDeletedLine(const platform::Array& remaining,
                                             const platform::Value& deleted, std::size_t index,
                                             const platform::Array& fresh);
std::optional<std::size_t> locateDeletedLine(const platform::StringArrayViews& remaining,
                                             const platform::StringArrayViews& deleted,
                                             std::size_t index,
                                             const platform::StringArrayViews& fresh);

}  // namespace zephlo
