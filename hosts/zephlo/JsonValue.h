// Property-list values as JSON, for --json output: booleans, numbers, texts, arrays and objects
// map directly; data becomes {"data": base64}, a date {"date": seconds since 2001-01-01}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Value.h"

namespace zephlo::host {

// Objects keep the order their fields were written in.
using Json = nlohmann::ordered_json;

Json toJson(const platform::Value& value);
Json toJson(const platform::Dictionary& dict);

// One line of JSON; text that is not valid UTF-8 is written with replacement characters.
std::string jsonLine(const Json& j);

}  // namespace zephlo::host
