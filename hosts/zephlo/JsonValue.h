// Property-list values as JSON, for --json output: booleans, numbers, texts, arrays and objects
// map directly; data becomes {"data": base64}, a date {"date": seconds since 2001-01-01}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Value.h"

namespace zephlo::host {

nlohmann::json toJson(const platform::Value& value);
nlohmann::json toJson(const platform::Dictionary& dict);

// One line of JSON; text that is not valid UTF-8 is written with replacement characters.
std::string jsonLine(const nlohmann::json& j);

}  // namespace zephlo::host
