// The value a row's control can give. A switch gives true or false, a segmented choice one of its
// values, a slider a number between its ends (a segmented slider only the ends of its segments),
// a text field text. Anything a host takes in for a row, typed on a command line or sent by a
// page, goes through here before the pane's setter sees it, so that no value reaches the file
// that the user could not have given with the control itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"
#include "platform/preferencesframework/PSSpecifier.h"

namespace zephlo {

// A row's control, as its specifier describes it.
struct RowControl {
  enum class Kind { Switch, Choice, Slider, TextField, None };
  Kind kind = Kind::None;
  std::vector<platform::Value> values;  // a choice's values, in order
  std::vector<std::string> titles;      // and their titles
  std::optional<double> min;            // a slider's ends
  std::optional<double> max;
  // A segmented slider stops only at the ends of its segmentCount equal segments.
  bool segmented = false;
  long segmentCount = 0;
};

// From the cell type, the values and titles, and the properties "min", "max", "isSegmented" and
// "segmentCount".
RowControl rowControlOf(const PSSpecifier& row);

// The value the control gives, or why it cannot give what was asked: `error` completes a
// sentence that starts with the row's name (`"scrollSize" ` + error) and names what the control
// allows, such as `is a slider in steps of 100: give 100, 200, 300, 400, 500 or 600, not "250"`.
struct RowValue {
  std::optional<platform::Value> value;
  std::string error;
};

// Text as a person types it: true or false for a switch, one of a choice's values as written
// (0, 1), a number for a slider, the text itself for a text field (UTF-8, as a keyboard types).
RowValue rowValueFromText(const RowControl& control, std::string_view text);

// A typed value, as a page sends it: a boolean for a switch, one of a choice's values, a number
// for a slider, a text for a text field. The same checks as for text.
RowValue rowValueFromValue(const RowControl& control, const platform::Value& value);

}  // namespace zephlo
