// A property-list value: what NSNumber, NSString, NSData, NSDate, NSArray and NSDictionary hold on
// the device, as one C++ value type, and the two objects the platform's binary reader gives
// besides them: a keyed archive's UID and the null object.
//
// Values are plain data: copying one copies it deeply, moving is cheap. "Nothing" (nil) is a
// value of its own, so a getter can return it. Integers cover what the platform's property lists
// hold, -2^63 to 2^64-1, each exactly: a number that fits int64 is held as one (whatever form it
// was read from), and only the numbers above INT64_MAX in an unsigned form, so every integer has
// one representation and equal numbers compare equal. An integer a file holds past that range is
// read as the nearest one held, marked as not being that number (integerPastRange), so that it
// can be shown but never written back as if it were the file's. Booleans are a type of their own,
// never an integer. Reals compare by value, except that -0.0 and 0.0 differ (a file's -0.0 must
// stay one) and a NaN equals a NaN.
//
// A UID (a keyed archive's reference to one of its objects) is a number of its own, never an
// integer: the binary form has a type for it, and the XML form writes it as a dictionary holding
// only CF$UID. Null is the binary form's null object: unlike nothing, it is an element a
// collection holds, but no XML element can hold it.
//
// Not thread-safe beyond the usual rules for values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// A keyed archive's object reference. The platform's readers take only 32-bit numbers for it.
struct Uid {
  std::uint32_t value = 0;
  friend bool operator==(const Uid&, const Uid&) = default;
};

// The binary form's null object.
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

enum class ValueType {
  Nothing,
  Boolean,
  Integer,
  Real,
  String,
  Data,
  Date,
  Array,
  Dictionary,
  Uid,
  Null,
};

// Name of a type as a person reads it: "boolean", "integer", ...
std::string_view valueTypeName(ValueType type);

class Value {
 public:
  Value() = default;  // nothing
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i) : v_(i) {}
  // Held as int64 when it fits; only the upper range stays unsigned.
  Value(std::uint64_t u) {
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
      v_ = static_cast<std::int64_t>(u);
    } else {
      v_ = u;
    }
  }
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Data d) : v_(std::move(d)) {}
  Value(Date d) : v_(d) {}
  Value(Uid u) : v_(u) {}
  Value(Null n) : v_(n) {}
  Value(Array a);
  Value(Dictionary d);
  // An integer past the range held (below -2^63 when `above` is false, above 2^64-1 when it is
  // true), as a reader meets it in a file: every accessor gives the nearest integer held
  // (INT64_MIN or UINT64_MAX), but it is no such integer. It equals only another integer past
  // the same end, and the XML form cannot hold it (xmlCannotHold), so a write of it fails.
  static Value integerPastRange(bool above) {
    Value v;
    v.v_ = PastRange{above};
    return v;
  }

  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  ValueType type() const {
    const std::size_t i = v_.index();
    return i >= kUnsignedIndex ? ValueType::Integer : static_cast<ValueType>(i);
  }
  bool isNothing() const { return type() == ValueType::Nothing; }
  bool isBoolean() const { return type() == ValueType::Boolean; }
  // Any integer, of either range.
  bool isInteger() const { return type() == ValueType::Integer; }
  // An integer above INT64_MAX (up to 2^64-1), which asInteger cannot give; one past 2^64-1 too.
  bool isUnsignedInteger() const {
    return v_.index() == kUnsignedIndex ||
           (v_.index() == kPastRangeIndex && std::get<PastRange>(v_).above);
  }
  // An integer past the range held, read as the nearest one (integerPastRange).
  bool isIntegerPastRange() const { return v_.index() == kPastRangeIndex; }
  bool isReal() const { return type() == ValueType::Real; }
  bool isNumber() const { return isBoolean() || isInteger() || isReal(); }
  bool isString() const { return type() == ValueType::String; }
  bool isData() const { return type() == ValueType::Data; }
  bool isDate() const { return type() == ValueType::Date; }
  bool isArray() const { return type() == ValueType::Array; }
  bool isDictionary() const { return type() == ValueType::Dictionary; }
  bool isUid() const { return type() == ValueType::Uid; }
  bool isNull() const { return type() == ValueType::Null; }

  // Exact accessors: the value must be of that type (std::bad_variant_access otherwise).
  bool asBoolean() const { return std::get<bool>(v_); }
  // An integer within int64; throws for one above INT64_MAX rather than wrap it to a negative.
  std::int64_t asInteger() const {
    if (const auto* past = std::get_if<PastRange>(&v_); past && !past->above) return INT64_MIN;
    return std::get<std::int64_t>(v_);
  }
  // An integer above INT64_MAX; throws for any other value.
  std::uint64_t asUnsignedInteger() const {
    if (const auto* past = std::get_if<PastRange>(&v_); past && past->above) return UINT64_MAX;
    return std::get<std::uint64_t>(v_);
  }
  double asReal() const { return std::get<double>(v_); }
  const std::string& asString() const { return std::get<std::string>(v_); }
  const Data& asData() const { return std::get<Data>(v_); }
  const Date& asDate() const { return std::get<Date>(v_); }
  const Array& asArray() const { return *std::get<ArrayBox>(v_); }
  Array& asArray() { return *std::get<ArrayBox>(v_); }
  const Dictionary& asDictionary() const { return *std::get<DictionaryBox>(v_); }
  Dictionary& asDictionary() { return *std::get<DictionaryBox>(v_); }
  const Uid& asUid() const { return std::get<Uid>(v_); }

  // boolValue: a number is true when non-zero, a text as NSString reads it ("YES", "true", "1");
  // nullopt for values that have no boolValue (data, dates, collections, nothing).
  std::optional<bool> boolValue() const;
  // NSNumber's doubleValue (for an integer, the nearest double); nullopt for anything that is
  // not a number.
  std::optional<double> doubleValue() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  using ArrayBox = std::unique_ptr<Array>;
  using DictionaryBox = std::unique_ptr<Dictionary>;
  struct PastRange {
    bool above = false;
    friend bool operator==(const PastRange&, const PastRange&) = default;
  };
  // The alternatives before the last two are in ValueType's order; the last two, the upper range
  // of integers and an integer past the range, are Integers too. Holding them in place keeps
  // Value's size and copy cost.
  static constexpr std::size_t kUnsignedIndex = 11;
  static constexpr std::size_t kPastRangeIndex = 12;
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, Date, ArrayBox,
               DictionaryBox, Uid, Null, std::uint64_t, PastRange>
      v_;
  static_assert(
      std::is_same_v<std::variant_alternative_t<kPastRangeIndex, decltype(v_)>, PastRange>);
  static_assert(
      std::is_same_v<std::variant_alternative_t<kUnsignedIndex, decltype(v_)>, std::uint64_t>);
  static_assert(static_cast<std::size_t>(ValueType::Null) + 1 == kUnsignedIndex);
};

// Looks a key up in a dictionary; nullptr when absent.
const Value* find(const Dictionary& dict, std::string_view key);

// A compact, one-line text of a value for people: true, 42, 3.5, "text", <4 bytes>, [..], {..},
// <uid 7>, null.
std::string describe(const Value& value);
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace platform
