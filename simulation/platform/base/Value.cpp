/*
 * Copies, compares, converts and prints property-list values held in one variant. The functions
 * here branch on type(), which reports the variant's two extra integer forms as Integer too, so
 * integer code must ask isUnsignedInteger() before choosing asInteger() or asUnsignedInteger():
 * the wrong accessor throws. Arrays and dictionaries sit behind owning pointers, so copying,
 * comparing or describing one recurses through its elements, as deep as the nesting goes.
 */
#include "platform/base/Value.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace platform {

std::string_view valueTypeName(ValueType type) {
  switch (type) {
    case ValueType::Nothing:
      return "nothing";
    case ValueType::Boolean:
      return "boolean";
    case ValueType::Integer:
      return "integer";
    case ValueType::Real:
      return "real";
    case ValueType::String:
      return "text";
    case ValueType::Data:
      return "data";
    case ValueType::Date:
      return "date";
    case ValueType::Array:
      return "array";
    case ValueType::Dictionary:
      return "dictionary";
    case ValueType::Uid:
      return "uid";
    case ValueType::Null:
      return "null";
  }
  // Reached only by a number cast to ValueType that is no enumerator. Without a default case, a
  // compiler can warn when a new type is left out above.
  return "unknown";
}

// A box is made even for an empty array, because asArray() dereferences it unchecked.
Value::Value(Array a) : v_(std::make_unique<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_unique<Dictionary>(std::move(d))) {}
Value::~Value() = default;

Value::Value(const Value& other) {
  switch (other.type()) {
    case ValueType::Array:
      v_ = std::make_unique<Array>(other.asArray());
      break;
    case ValueType::Dictionary:
      v_ = std::make_unique<Dictionary>(other.asDictionary());
      break;
    default:
      // Visiting the alternatives, rather than switching on type(), carries the unsigned and
      // past-range integer forms over as they are.
      std::visit(
          [this](const auto& alt) {
            using T = std::decay_t<decltype(alt)>;
            // The boxes are unique_ptrs, so assigning one would not compile; the cases above have
            // already copied those two types.
            if constexpr (!std::is_same_v<T, ArrayBox> && !std::is_same_v<T, DictionaryBox>) {
              v_ = alt;
            }
          },
          other.v_);
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // Copying first leaves this value unchanged if the copy throws, and keeps `other` alive when
    // it is an element inside this one, as in v = v.asArray()[0].
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::optional<bool> Value::boolValue() const {
  switch (type()) {
    case ValueType::Boolean:
      return asBoolean();
    case ValueType::Integer:
      // The unsigned test must come first: asInteger() throws for a number above INT64_MAX, which
      // is non-zero anyway.
      return isUnsignedInteger() || asInteger() != 0;
    case ValueType::Real:
      return asReal() != 0.0;
    case ValueType::String: {
      // NSString's boolValue: after spaces, a sign and zeros, Y, y, T, t or a digit 1-9.
      const std::string& s = asString();
      size_t i = 0;
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      while (i < s.size() && s[i] == '0') ++i;
      // Nothing but spaces, a sign and zeros is false, as is an empty text.
      if (i == s.size()) return false;
      const char c = s[i];
      // Only this first character decides: " -007" stops at 7 and is true, "0x1" stops at x and is
      // false.
      return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> Value::doubleValue() const {
  switch (type()) {
    case ValueType::Boolean:
      return asBoolean() ? 1.0 : 0.0;
    case ValueType::Integer:
      return isUnsignedInteger() ? static_cast<double>(asUnsignedInteger())
                                 : static_cast<double>(asInteger());
    case ValueType::Real:
      return asReal();
    default:
      return std::nullopt;
  }
}

bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Nothing:
      return true;
    case ValueType::Boolean:
      return a.asBoolean() == b.asBoolean();
    case ValueType::Integer:
      // One representation per number: the two forms never hold the same one. An integer past
      // the range is not the nearest one it reads as.
      if (a.isIntegerPastRange() != b.isIntegerPastRange()) return false;
      // Also separates the two past-range ends, and ensures that both sides answer to the same
      // accessor below.
      if (a.isUnsignedInteger() != b.isUnsignedInteger()) return false;
      return a.isUnsignedInteger() ? a.asUnsignedInteger() == b.asUnsignedInteger()
                                   : a.asInteger() == b.asInteger();
    case ValueType::Real: {
      const double x = a.asReal();
      const double y = b.asReal();
      // == alone would make 0.0 equal -0.0 and a NaN unequal to itself; signbit and isnan settle
      // these two cases.
      return (x == y && std::signbit(x) == std::signbit(y)) || (std::isnan(x) && std::isnan(y));
    }
    case ValueType::String:
      return a.asString() == b.asString();
    case ValueType::Data:
      return a.asData() == b.asData();
    case ValueType::Date:
      return a.asDate() == b.asDate();
    case ValueType::Array:
      return a.asArray() == b.asArray();
    case ValueType::Dictionary:
      return a.asDictionary() == b.asDictionary();
    case ValueType::Uid:
      return a.asUid() == b.asUid();
    case ValueType::Null:
      return true;
  }
  return false;
}

const Value* find(const Dictionary& dict, std::string_view key) {
  // The map's transparent comparison takes the view without building a string. The pointer
  // returned below stays valid until that entry is erased.
  auto it = dict.find(key);
  return it == dict.end() ? nullptr : &it->second;
}

namespace {

void appendQuoted(std::string& out, const std::string& s) {
  out += '"';
  // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative, which would pass the c <
  // 0x20 test; they go out unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          // Two hex digits at least: a carriage return becomes \x0d, four characters and a NUL in
          // the buffer.
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void describeInto(std::string& out, const Value& v) {
  switch (v.type()) {
    case ValueType::Nothing:
      out += "nothing";
      break;
    case ValueType::Boolean:
      out += v.asBoolean() ? "true" : "false";
      break;
    case ValueType::Integer:
      // An integer past the range prints as the nearest one held, with no mark: one above 2^64-1
      // shows 18446744073709551615.
      out += v.isUnsignedInteger() ? std::to_string(v.asUnsignedInteger())
                                   : std::to_string(v.asInteger());
      break;
    case ValueType::Real: {
      char buf[32];
      // Fifteen digits hide rounding noise, so 0.1 + 0.2 shows as 0.3 and two unequal reals can
      // share a text. The search below finds a point, an exponent, inf or nan.
      std::snprintf(buf, sizeof buf, "%.15g", v.asReal());
      out += buf;
      // Keep a real recognisable as one: 300 would read as an integer.
      if (std::string_view(buf).find_first_of(".eni") == std::string_view::npos) out += ".0";
      break;
    }
    case ValueType::String:
      appendQuoted(out, v.asString());
      break;
    case ValueType::Data:
      out += "<" + std::to_string(v.asData().bytes.size()) + " bytes>";
      break;
    case ValueType::Date: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "<date %.3f>", v.asDate().secondsSinceReferenceDate);
      out += buf;
      break;
    }
    case ValueType::Array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.asArray()) {
        if (!first) out += ", ";
        first = false;
        describeInto(out, e);
      }
      out += ']';
      break;
    }
    case ValueType::Dictionary: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.asDictionary()) {
        if (!first) out += ", ";
        first = false;
        appendQuoted(out, k);
        out += ": ";
        describeInto(out, e);
      }
      out += '}';
      break;
    }
    case ValueType::Uid:
      out += "<uid " + std::to_string(v.asUid().value) + ">";
      break;
    case ValueType::Null:
      out += "null";
      break;
  }
}

}  // namespace

std::string describe(const Value& value) {
  std::string out;
  describeInto(out, value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << describe(value); }

}  // namespace platform
