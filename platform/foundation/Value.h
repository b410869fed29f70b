// A property-list value: what NSNumber, NSString, NSData, NSDate, NSArray and NSDictionary hold on
// the device, as one C++ value type.
//
// Values are plain data: copying one copies it deeply, moving is cheap. "Nothing" (nil) is a
// value of its own, so a getter can return it. Integers are signed 64-bit, as the platform's
// property lists store them; booleans are a type of their own, never an integer.
//
// Not thread-safe beyond the usual rules for values.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class Value;
using Array = std::vector<Value>;
// Sorted by key, as the platform writes dictionaries; transparent lookup by string_view.
using Dictionary = std::map<std::string, Value, std::less<>>;

struct Data {
  std::string bytes;
  friend bool operator==(const Data&, const Data&) = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, the platform's reference date.
struct Date {
  double secondsSinceReferenceDate = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

enum class ValueType { Nothing, Boolean, Integer, Real, String, Data, Date, Array, Dictionary };

// Name of a type as a person reads it: "boolean", "integer", ...
std::string_view valueTypeName(ValueType type);

class Value {
 public:
  Value() = default;  // nothing
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Date d) : v_(d) {}
  Value(Array a);
  Value(Dictionary d);

  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  ValueType type() const { return static_cast<ValueType>(v_.index()); }
  bool isNothing() const { return type() == ValueType::Nothing; }
  bool isBoolean() const { return type() == ValueType::Boolean; }
  bool isInteger() const { return type() == ValueType::Integer; }
  bool isReal() const { return type() == ValueType::Real; }
  bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
  bool isString() const { return type() == ValueType::String; }
  bool isData() const { return type() == ValueType::Data; }
  bool isDate() const { return type() == ValueType::Date; }
  bool isArray() const { return type() == ValueType::Array; }
  bool isDictionary() const { return type() == ValueType::Dictionary; }

  // Exact accessors: the value must be of that type.
  bool asBoolean() const { return std::get<bool>(v_); }
  std::int64_t asInteger() const { return std::get<std::int64_t>(v_); }
  double asReal() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Data& asData() const { return std::get<Data>(v_); }
  const Date& asDate() const { return std::get<Date>(v_); }
  const Array& asArray() const { return *std::get<ArrayBox>(v_); }
  Array& asArray() { return *std::get<ArrayBox>(v_); }
  const Dictionary& asDictionary() const { return *std::get<DictionaryBox>(v_); }
  Dictionary& asDictionary() { return *std::get<DictionaryBox>(v_); }

  // boolValue: a number is true when non-zero, a text as NSString reads it ("YES", "true", "1");
  // nullopt for values that have no boolValue (data, dates, collections, nothing).
  std::optional<bool> boolValue() const;
  // NSNumber's doubleValue; nullopt for anything that is not a number.
  std::optional<double> doubleValue() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  using ArrayBox = std::unique_ptr<Array>;
  using DictionaryBox = std::unique_ptr<Dictionary>;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, ArrayBox,
               DictionaryBox>
      v_;
};

// Looks a key up in a dictionary; nullptr when absent.
const Value* find(const Dictionary& dict, std::string_view key);

// A compact, one-line text of a value for people: true, 42, 3.5, "text", <4 bytes>, [..], {..}.
std::string describe(const Value& value);
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace platform
