/*
 * Converts platform values to JSON by recursion, the two toJson overloads calling each other for
 * nested dictionaries, and prints the result as a single line. Types that JSON lacks become
 * objects with one key that names the type.
 */
#include "JsonValue.h"

namespace zephlo::host {
namespace {

std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  // One or two bytes are left over: they are padded with zero bits, and "=" fills the group up to
  // four characters. "M" (0x4D) gives indexes 19 and 16, so "TQ=="; "Ma" gives "TWE=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

Json toJson(const platform::Value& v) {
  using platform::ValueType;
  switch (v.type()) {
    case ValueType::Nothing:
    case ValueType::Null:
      return nullptr;
    case ValueType::Boolean:
      return v.asBoolean();
    case ValueType::Integer:
      if (v.isUnsignedInteger()) return v.asUnsignedInteger();
      return v.asInteger();
    case ValueType::Real:
      // JSON has no NaN or infinity; the library writes them as null.
      return v.asReal();
    case ValueType::String:
      return v.asString();
    case ValueType::Data:
      return {{"data", base64(v.asData().bytes)}};
    case ValueType::Date:
      return {{"date", v.asDate().secondsSinceReferenceDate}};
    case ValueType::Uid:
      return {{"uid", v.asUid().value}};
    case ValueType::Array: {
      auto out = Json::array();
      for (const auto& e : v.asArray()) out.push_back(toJson(e));
      return out;
    }
    case ValueType::Dictionary:
      return toJson(v.asDictionary());
  }
  return nullptr;
}

Json toJson(const platform::Dictionary& dict) {
  auto out = Json::object();
  for (const auto& [k, e] : dict) out[k] = toJson(e);
  return out;
}

// Indent -1 keeps everything on one line, and the replace handler puts U+FFFD where a text is not
// valid UTF-8, where the default would throw.
std::string jsonLine(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zephlo::host
