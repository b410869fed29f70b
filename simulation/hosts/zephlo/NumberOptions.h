// Checks for the numbers given on the command line. CLI11 reads "nan", "inf" and 1e999 as
// doubles, which then slip through a plain comparison (NaN compares false with everything) or
// overflow a conversion later, and it turns an integer too large for its type into the type's
// largest value without a word. Each numeric option checks its text with one of these, so that
// such input is a usage error naming the range. An empty word, which CLI11 takes as the type's
// default (0, or no value at all for an optional), is refused by each of them.
#pragma once

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <string>

namespace zephlo::host {

inline constexpr const char* kEmptyNumber = "must be a number, not an empty word";

// A number, read as the option reads it: its range is for the command to check.
inline CLI::Validator number() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty()) return kEmptyNumber;
        double d = 0;
        if (!CLI::detail::lexical_cast(text, d)) return "not a number: " + text;
        return {};
      },
      "NUMBER");
}

// A finite number greater than zero, read as the option reads it.
inline CLI::Validator finitePositiveNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty()) return kEmptyNumber;
        double d = 0;
        if (!CLI::detail::lexical_cast(text, d)) return "not a number: " + text;
        if (!std::isfinite(d) || d <= 0) return "must be a finite number above 0, not " + text;
        return {};
      },
      "NUMBER > 0");
}

// A whole number that fits a long, written in decimal: refused rather than clamped.
inline CLI::Validator wholeNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (text.empty()) return kEmptyNumber;
        long n = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, n);
        if (error == std::errc::result_out_of_range) return "too large: " + text;
        if (error != std::errc() || at != end) return "not a whole number: " + text;
        return {};
      },
      "INTEGER");
}

}  // namespace zephlo::host
