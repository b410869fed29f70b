#include "hosts/zephlo/JsonObjectLine.h"

#include <nlohmann/json.hpp>

#include "platform/base/Base64.h"

namespace zephlo::host {
namespace {

// Scalars go through nlohmann's own serializer, so that texts and reals are written exactly as
// a tree's dump writes them. A scalar holds no children: making and dropping one never needs
// more than its own text.
template <class Scalar>
void appendScalar(std::string& out, Scalar&& scalar) {
  out += nlohmann::json(std::forward<Scalar>(scalar))
             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendText(std::string& out, std::string_view text) { appendScalar(out, std::string(text)); }

// [item,item,...], each written by appendItem.
template <class Items, class AppendItem>
void appendArray(std::string& out, const Items& items, AppendItem appendItem) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    appendItem(out, item);
  }
  out += ']';
}

void appendValue(std::string& out, const platform::Value& v) {
  using platform::ValueType;
  switch (v.type()) {
    case ValueType::Nothing:
    case ValueType::Null:
      out += "null";
      return;
    case ValueType::Boolean:
      out += v.asBoolean() ? "true" : "false";
      return;
    case ValueType::Integer:
      out += v.isUnsignedInteger() ? std::to_string(v.asUnsignedInteger())
                                   : std::to_string(v.asInteger());
      return;
    case ValueType::Real:
      appendScalar(out, v.asReal());
      return;
    case ValueType::String:
      appendText(out, v.asString());
      return;
    case ValueType::Data:
      // Base64 is ASCII letters, digits, '+', '/' and '=': nothing in it is escaped.
      out += "{\"data\":\"";
      out += platform::base64(v.asData().bytes);
      out += "\"}";
      return;
    case ValueType::Date:
      out += "{\"date\":";
      appendScalar(out, v.asDate().secondsSinceReferenceDate);
      out += '}';
      return;
    case ValueType::Uid:
      out += "{\"uid\":" + std::to_string(v.asUid().value) + "}";
      return;
    case ValueType::Array:
      appendArray(out, v.asArray(), appendValue);
      return;
    case ValueType::Dictionary: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.asDictionary()) {
        if (!first) out += ',';
        first = false;
        appendText(out, k);
        out += ':';
        appendValue(out, e);
      }
      out += '}';
      return;
    }
  }
  out += "null";
}

}  // namespace

JsonObjectLine::JsonObjectLine(std::initializer_list<Field> fields) {
  for (const auto& [k, v] : fields) add(k, v);
}

void JsonObjectLine::key(std::string_view key) {
  if (!body_.empty()) body_ += ',';
  appendText(body_, key);
  body_ += ':';
}

JsonObjectLine& JsonObjectLine::add(std::string_view key, const platform::Value& value) {
  this->key(key);
  appendValue(body_, value);
  return *this;
}

JsonObjectLine& JsonObjectLine::add(std::string_view key, const std::vector<std::string>& texts) {
  this->key(key);
  appendArray(body_, texts, [](std::string& out, const std::string& t) { appendText(out, t); });
  return *this;
}

JsonObjectLine& JsonObjectLine::addAll(const platform::Dictionary& fields) {
  for (const auto& [k, v] : fields) add(k, v);
  return *this;
}

JsonObjectLine& JsonObjectLine::add(std::string_view key, const JsonObjectLine& object) {
  this->key(key);
  body_ += '{';
  body_ += object.body_;
  body_ += '}';
  return *this;
}

JsonObjectLine& JsonObjectLine::add(std::string_view key,
                                    const std::vector<JsonObjectLine>& objects) {
  this->key(key);
  appendArray(body_, objects, [](std::string& out, const JsonObjectLine& o) {
    out += '{';
    out += o.body_;
    out += '}';
  });
  return *this;
}

std::string JsonObjectLine::line() const {
  std::string out;
  out.reserve(body_.size() + 2);
  out += '{';
  out += body_;
  out += '}';
  return escapeTerminalControls(std::move(out));
}

std::string effectJsonLine(std::string_view kind, const platform::Dictionary& fields,
                           std::optional<double> after) {
  JsonObjectLine line;
  const platform::Value* own = platform::find(fields, "effect");
  line.add("effect", own ? *own : platform::Value(kind));
  for (const auto& [k, v] : fields) {
    if (k != "effect" && !(after && k == "after")) line.add(k, v);
  }
  if (after) line.add("after", platform::Value(*after));
  return line.line();
}

std::string escapeTerminalControls(std::string line) {
  // Valid UTF-8, so 0xC2 is always a lead byte, and in a dump these bytes only occur inside
  // strings, where an escape stands for the same text.
  auto needsEscape = [&](size_t i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0x7f) return true;
    return c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xa0;
  };
  size_t i = 0;
  while (i < line.size() && !needsEscape(i)) ++i;
  if (i == line.size()) return line;
  std::string out(line, 0, i);
  out.reserve(line.size() + 16);
  static constexpr char kHex[] = "0123456789abcdef";
  for (; i < line.size(); ++i) {
    if (!needsEscape(i)) {
      out += line[i];
      continue;
    }
    unsigned code = static_cast<unsigned char>(line[i]);
    if (code == 0xc2) code = static_cast<unsigned char>(line[++i]);
    out += "\\u00";
    out += kHex[code >> 4];
    out += kHex[code & 15];
  }
  return out;
}

}  // namespace zephlo::host
