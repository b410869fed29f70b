#include "prefcontract/RowInput.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/base/TextEncoding.h"

namespace zephlo {
namespace {

using platform::Value;

std::string number(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// "a, b or c"
std::string alternatives(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " or " : ", ";
    out += items[i];
  }
  return out;
}

// The input as the error quotes it: a text in quotes, anything else as it reads.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::optional<double> parseNumber(std::string_view text) {
  double d = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return d;
}

std::optional<Value> parseInteger(std::string_view text) {
  const char* end = text.data() + text.size();
  std::int64_t n = 0;
  if (auto [at, error] = std::from_chars(text.data(), end, n); error == std::errc() && at == end) {
    return Value(n);
  }
  std::uint64_t u = 0;
  if (auto [at, error] = std::from_chars(text.data(), end, u); error == std::errc() && at == end) {
    return Value(u);
  }
  return std::nullopt;
}

// The value of a choice that the text names, written as the value is.
std::optional<Value> choiceNamed(const RowControl& c, std::string_view text) {
  for (const auto& v : c.values) {
    std::optional<Value> typed;
    if (v.isInteger()) {
      typed = parseInteger(text);
    } else if (v.isReal()) {
      if (auto d = parseNumber(text)) typed = Value(*d);
    } else if (v.isString()) {
      typed = Value(text);
    }
    if (typed && *typed == v) return v;
  }
  return std::nullopt;
}

std::string describeChoice(const RowControl& c) {
  std::vector<std::string> items;
  for (size_t i = 0; i < c.values.size(); ++i) {
    const Value& v = c.values[i];
    std::string item = v.isString() ? v.asString() : platform::describe(v);
    if (i < c.titles.size() && !c.titles[i].empty()) item += " (" + c.titles[i] + ")";
    items.push_back(std::move(item));
  }
  if (items.empty()) return "is a choice with no values";
  return "is a choice: give " + alternatives(items);
}

// The stops of a segmented slider, from its minimum to its maximum.
std::vector<double> stops(const RowControl& c) {
  std::vector<double> out;
  const double lo = *c.min;
  const double hi = *c.max;
  for (long k = 0; k <= c.segmentCount; ++k) {
    out.push_back(k == c.segmentCount ? hi
                                      : lo + (hi - lo) * static_cast<double>(k) /
                                                 static_cast<double>(c.segmentCount));
  }
  return out;
}

bool isSegmented(const RowControl& c) {
  return c.segmented && c.segmentCount > 0 && c.min && c.max && *c.min < *c.max &&
         std::isfinite(*c.min) && std::isfinite(*c.max);
}

std::string describeSlider(const RowControl& c) {
  if (isSegmented(c)) {
    std::vector<std::string> items;
    for (double s : stops(c)) items.push_back(number(s));
    return "is a slider in steps of " +
           number((*c.max - *c.min) / static_cast<double>(c.segmentCount)) + ": give " +
           alternatives(items);
  }
  if (c.min && c.max)
    return "is a slider: give a number from " + number(*c.min) + " to " + number(*c.max);
  if (c.min) return "is a slider: give a number from " + number(*c.min);
  if (c.max) return "is a slider: give a number up to " + number(*c.max);
  return "is a slider: give a number";
}

RowValue refused(std::string what, const std::string& given) {
  return {std::nullopt, std::move(what) + ", not " + given};
}

RowValue sliderValue(const RowControl& c, double d, const std::string& given) {
  if (!std::isfinite(d)) return refused(describeSlider(c), given);
  if (isSegmented(c)) {
    // A stop given as a number a little off it (0.1 + 0.2 for 0.3) is that stop.
    const double tolerance = (*c.max - *c.min) * 1e-9;
    for (double s : stops(c)) {
      if (std::fabs(d - s) <= tolerance) return {Value(s), {}};
    }
    return refused(describeSlider(c), given);
  }
  if ((c.min && d < *c.min) || (c.max && d > *c.max)) return refused(describeSlider(c), given);
  return {Value(d), {}};
}

// Text as a keyboard types it: UTF-8, without the control characters (ESC, BEL, ...) that no
// key types and that the preference file, being XML, could not hold.
RowValue textValue(std::string_view text) {
  if (auto why = platform::xmlCannotHoldText(text)) {
    return {std::nullopt,
            "is a text field: give text in UTF-8, as a keyboard types it, not a text " + *why};
  }
  return {Value(text), {}};
}

}  // namespace

RowControl rowControlOf(const PSSpecifier& row) {
  RowControl c;
  switch (row.cellType()) {
    case PSSwitchCell:
      c.kind = RowControl::Kind::Switch;
      break;
    case PSSegmentCell:
      c.kind = RowControl::Kind::Choice;
      c.values = row.values();
      c.titles = row.titles();
      break;
    case PSSliderCell:
      c.kind = RowControl::Kind::Slider;
      c.min = row.valueForProperty("min").doubleValue();
      c.max = row.valueForProperty("max").doubleValue();
      c.segmented = row.valueForProperty("isSegmented").boolValue().value_or(false);
      if (auto n = row.valueForProperty("segmentCount").doubleValue(); n && *n >= 1 && *n <= 1e6) {
        c.segmentCount = static_cast<long>(*n);
      }
      break;
    case PSEditTextCell:
    case PSSecureEditTextCell:
      c.kind = RowControl::Kind::TextField;
      break;
    default:
      break;
  }
  return c;
}

RowValue rowValueFromText(const RowControl& c, std::string_view text) {
  const std::string given = quoted(text);
  switch (c.kind) {
    case RowControl::Kind::Switch:
      if (text == "true") return {Value(true), {}};
      if (text == "false") return {Value(false), {}};
      return refused("is a switch: give true or false", given);
    case RowControl::Kind::Choice:
      if (auto v = choiceNamed(c, text)) return {*v, {}};
      return refused(describeChoice(c), given);
    case RowControl::Kind::Slider: {
      auto d = parseNumber(text);
      if (!d) return refused(describeSlider(c), given);
      return sliderValue(c, *d, given);
    }
    case RowControl::Kind::TextField:
      return textValue(text);
    case RowControl::Kind::None:
      break;
  }
  return {std::nullopt, "stores no value"};
}

RowValue rowValueFromValue(const RowControl& c, const platform::Value& v) {
  const std::string given = v.isString() ? quoted(v.asString()) : platform::describe(v);
  switch (c.kind) {
    case RowControl::Kind::Switch:
      if (v.isBoolean()) return {v, {}};
      return refused("is a switch: give true or false", given);
    case RowControl::Kind::Choice:
      for (const auto& allowed : c.values) {
        if (allowed == v) return {v, {}};
      }
      return refused(describeChoice(c), given);
    case RowControl::Kind::Slider:
      if (!v.isInteger() && !v.isReal()) return refused(describeSlider(c), given);
      return sliderValue(c, *v.doubleValue(), given);
    case RowControl::Kind::TextField:
      if (!v.isString()) return refused("is a text field: give a text", given);
      return textValue(v.asString());
    case RowControl::Kind::None:
      break;
  }
  return {std::nullopt, "stores no value"};
}

}  // namespace zephlo
