// One JSON object a line, written straight from its fields, for --json output on the command
// paths: the same bytes as jsonLine(toJson(...)) of the same fields (JsonValue.h gives the forms:
// data as {"data": base64}, dates, UIDs, the full integer range, invalid UTF-8 replaced, DEL and
// C1 escaped), without a JSON tree. A tree's destructor allocates (its own stack for any
// non-empty array or object) where it cannot throw, so a tree dropped when memory runs out ends
// the process; this writer only appends to a text, and an allocation that fails is a
// std::bad_alloc like any other.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Value.h"

namespace zephlo::host {

class JsonObjectLine {
 public:
  using Field = std::pair<std::string_view, platform::Value>;

  JsonObjectLine() = default;
  // The fields in this order.
  JsonObjectLine(std::initializer_list<Field> fields);

  // Fields are written in the order they are added; a key is not looked for among those before.
  JsonObjectLine& add(std::string_view key, const platform::Value& value);
  // An array of texts (a history's lines), without making each a Value.
  JsonObjectLine& add(std::string_view key, const std::vector<std::string>& texts);
  // Every entry of a dictionary, in its order.
  JsonObjectLine& addAll(const platform::Dictionary& fields);
  // An object within, its fields in the order they were added to it.
  JsonObjectLine& add(std::string_view key, const JsonObjectLine& object);
  // An array of such objects.
  JsonObjectLine& add(std::string_view key, const std::vector<JsonObjectLine>& objects);

  // The line, without its newline.
  std::string line() const;

 private:
  void key(std::string_view key);
  std::string body_;  // the fields so far, each after a comma but the first
};

// The --json line of an effect: {"effect": kind, then its fields in their order}; a field named
// "effect" takes the kind's place. `after`, when given, is the last field: the delay in seconds of
// an effect that came from a timer.
std::string effectJsonLine(std::string_view kind, const platform::Dictionary& fields,
                           std::optional<double> after = std::nullopt);

// A dump's text with DEL and the C1 controls (U+0080 to U+009F) written as \u escapes, as the C0
// ones are, so that no text in a line can act on a terminal. The text must be valid UTF-8, as a
// dump with replacement is; linear in its size.
std::string escapeTerminalControls(std::string dumped);

}  // namespace zephlo::host
