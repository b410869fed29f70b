// Property-list values as JSON, for --json output: booleans, numbers, texts, arrays and objects
// map directly; data becomes {"data": base64}, a date {"date": seconds since 2001-01-01}, a UID
// {"uid": N}, and the binary form's null JSON's null.
// Integers keep their full range: one above INT64_MAX is a JSON unsigned number
// (18446744073709551615), never a negative or a rounded real.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace zephlo::host {

// Objects keep the order their fields were written in.
using Json = nlohmann::ordered_json;

Json toJson(const platform::Value& value);
Json toJson(const platform::Dictionary& dict);

// A JSON integer (is_number_integer) as a property-list integer, over the full range: nlohmann
// holds a non-negative one as unsigned, so one above INT64_MAX stays that number rather than
// wrapping to a negative. For either JSON type (ordered or not).
template <class BasicJson>
platform::Value integerFromJson(const BasicJson& j) {
  if (j.is_number_unsigned()) return platform::Value(j.template get<std::uint64_t>());
  return platform::Value(j.template get<std::int64_t>());
}

// One line of JSON; text that is not valid UTF-8 is written with replacement characters, and
// DEL and the C1 controls (U+0080 to U+009F) as \u escapes, like the C0 controls, so that no
// text in it can act on a terminal. Linear in the size of the output.
std::string jsonLine(const Json& j);

// A command-line argument read as JSON, straight into a property-list value: objects become
// dictionaries (a repeated key keeps its last value), arrays arrays, true and false booleans,
// integers integers over the full range, other numbers reals, null nothing. Built without
// recursion, and nesting is bounded while the text is read, before any value is made of it.
struct JsonArgument {
  enum class Outcome {
    Value,    // `value` holds it
    NotJson,  // not one JSON text
    TooDeep,  // valid JSON that nests deeper than the bound
  };
  Outcome outcome = Outcome::NotJson;
  platform::Value value;
};
// `maxDepth` bounds how many arrays and objects may enclose any value in the text: 0 allows only
// a scalar, an empty array or an empty object.
JsonArgument parseJsonArgument(std::string_view text, int maxDepth);

}  // namespace zephlo::host
