// Property-list values as JSON, for --json output: booleans, numbers, texts, arrays and objects
// map directly; data becomes {"data": base64}, a date {"date": seconds since 2001-01-01}, a UID
// {"uid": N}, and the binary form's null JSON's null.
// Integers keep their full range: one above INT64_MAX is a JSON unsigned number
// (18446744073709551615), never a negative or a rounded real.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Value.h"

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

// One line of JSON; text that is not valid UTF-8 is written with replacement characters.
std::string jsonLine(const Json& j);

}  // namespace zephlo::host
