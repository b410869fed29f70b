#include "tests/support/LibplistReference.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "platform/plist/PropertyListCodec.h"

namespace platform {
namespace {

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Apple's property lists count dates from 2001-01-01; so does libplist 2.2.
Date toDate(plist_t node) {
  int32_t sec = 0;
  int32_t usec = 0;
  plist_get_date_val(node, &sec, &usec);
  return Date{static_cast<double>(sec) + static_cast<double>(usec) / 1e6};
}

std::string stringOf(plist_t node) {
  // plist_get_string_val asserts on an embedded NUL; the pointer form does not.
  uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  return p ? std::string(p, static_cast<size_t>(length)) : std::string();
}

std::optional<Value> convert(plist_t node, int depth);

// libplist 2.2 holds every integer as 64 bits and a byte length: 16 for one it read as unsigned
// above INT64_MAX (XML text without a '-', or a 16-byte binary integer), 8 otherwise. Its API
// shows the length only through plist_compare_node_value, which compares lengths too: a node
// equal to a fresh (8-byte) node of the same bits is signed.
Value integerOf(plist_t node) {
  uint64_t u = 0;
  plist_get_uint_val(node, &u);
  if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<std::int64_t>(u));
  PlistPtr signedForm(plist_new_uint(u));
  if (plist_compare_node_value(node, signedForm.get())) return Value(static_cast<std::int64_t>(u));
  return Value(u);
}

// An integer node as libplist would have read it: the unsigned form is made by its own XML
// reader, since plist_new_uint always makes the 8-byte (signed) form.
plist_t integerNode(const Value& v) {
  if (!v.isUnsignedInteger()) return plist_new_uint(static_cast<uint64_t>(v.asInteger()));
  const std::string xml =
      "<plist><integer>" + std::to_string(v.asUnsignedInteger()) + "</integer></plist>";
  plist_t node = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
  return node;
}

std::optional<Value> convertArray(plist_t node, int depth) {
  Array out;
  out.reserve(plist_array_get_size(node));
  // Walk with the iterator: indexing a list-backed array by position is linear per access.
  plist_array_iter it = nullptr;
  plist_array_new_iter(node, &it);
  if (!it) return out;
  for (;;) {
    plist_t item = nullptr;
    plist_array_next_item(node, it, &item);
    if (!item) break;
    auto v = convert(item, depth + 1);
    if (!v) {
      std::free(it);
      return std::nullopt;
    }
    out.push_back(std::move(*v));
  }
  std::free(it);
  return out;
}

std::optional<Value> convertDictionary(plist_t node, int depth) {
  Dictionary out;
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(node, &it);
  if (!it) return out;
  for (;;) {
    plist_t item = nullptr;
    char* rawKey = nullptr;
    // libplist 2.2 hands keys out only as C strings: a key holding a NUL ends there.
    plist_dict_next_item(node, it, &rawKey, &item);
    if (!item) {
      std::free(rawKey);
      break;
    }
    std::string key = rawKey ? rawKey : "";
    std::free(rawKey);
    auto v = convert(item, depth + 1);
    if (!v) {
      std::free(it);
      return std::nullopt;
    }
    out.insert_or_assign(std::move(key), std::move(*v));
  }
  std::free(it);
  return out;
}

std::optional<Value> convert(plist_t node, int depth) {
  if (depth > kMaxPropertyListDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT:
      return integerOf(node);
    case PLIST_UID: {
      // libplist's binary reader refuses UIDs above 32 bits, as the platform's does.
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      if (u > UINT32_MAX) return std::nullopt;
      return Value(Uid{static_cast<std::uint32_t>(u)});
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY:
      return Value(stringOf(node));
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      return Value(Data{p ? std::string(p, static_cast<size_t>(length)) : std::string()});
    }
    case PLIST_DATE:
      return Value(toDate(node));
    case PLIST_ARRAY:
      return convertArray(node, depth);
    case PLIST_DICT:
      return convertDictionary(node, depth);
    case PLIST_NONE:
      break;
  }
  return std::nullopt;
}

plist_t build(const Value& v) {
  switch (v.type()) {
    case ValueType::Nothing:
    case ValueType::Null:  // libplist 2.2 has no null node
      return nullptr;
    case ValueType::Uid:
      return plist_new_uid(v.asUid().value);
    case ValueType::Boolean:
      return plist_new_bool(v.asBoolean() ? 1 : 0);
    case ValueType::Integer:
      return integerNode(v);
    case ValueType::Real:
      return plist_new_real(v.asReal());
    case ValueType::String:
      return plist_new_string(v.asString().c_str());
    case ValueType::Data: {
      const auto& bytes = v.asData().bytes;
      return plist_new_data(bytes.data(), bytes.size());
    }
    case ValueType::Date: {
      double s = v.asDate().secondsSinceReferenceDate;
      double whole = std::floor(s);
      constexpr double lo = std::numeric_limits<int32_t>::min();
      constexpr double hi = std::numeric_limits<int32_t>::max();
      if (std::isnan(whole)) whole = 0;
      whole = std::clamp(whole, lo, hi);
      auto usec = static_cast<int32_t>(std::lround((s - whole) * 1e6));
      if (usec >= 1000000 || usec < 0) usec = 0;
      return plist_new_date(static_cast<int32_t>(whole), usec);
    }
    case ValueType::Array: {
      plist_t a = plist_new_array();
      for (const auto& e : v.asArray()) {
        if (plist_t child = build(e)) plist_array_append_item(a, child);
      }
      return a;
    }
    case ValueType::Dictionary: {
      plist_t d = plist_new_dict();
      for (const auto& [k, e] : v.asDictionary()) {
        if (plist_t child = build(e)) plist_dict_set_item(d, k.c_str(), child);
      }
      return d;
    }
  }
  return nullptr;
}

std::string binaryOf(plist_t root) {
  if (!root) return {};
  char* bin = nullptr;  // plist_to_bin does nothing unless this starts out NULL
  uint32_t length = 0;
  plist_to_bin(root, &bin, &length);
  std::string out = bin ? std::string(bin, length) : std::string();
  if (bin) plist_to_bin_free(bin);
  return out;
}

}  // namespace

std::optional<Value> parseWithLibplist(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  if (!raw) return std::nullopt;
  PlistPtr root(raw);
  return convert(raw, 0);
}

std::string serializeXmlWithLibplist(const Value& value) {
  PlistPtr root(value.isNothing() || value.isNull() ? plist_new_dict() : build(value));
  // plist_to_xml does nothing unless the output pointer starts out NULL.
  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  std::string out = xml ? std::string(xml, length) : std::string();
  if (xml) plist_to_xml_free(xml);
  return out;
}

std::string serializeBinaryWithLibplist(const Value& value) {
  PlistPtr root(value.isNothing() || value.isNull() ? plist_new_dict() : build(value));
  return binaryOf(root.get());
}

std::string binaryPlist(const Value& value) {
  const std::string xml = serializeXml(value);
  plist_t raw = nullptr;
  plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &raw);
  PlistPtr root(raw);
  return binaryOf(root.get());
}

}  // namespace platform
