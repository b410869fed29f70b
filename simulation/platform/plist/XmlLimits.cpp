// What the XML form cannot hold (xmlCannotHold, firstEntryXmlCannotHold in XmlPropertyList.h):
// checked before a file is written, so that nothing is written that a reader would refuse or
// read back as another value.
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/TextEncoding.h"
#include "platform/plist/XmlForm.h"
#include "platform/plist/XmlPropertyList.h"

namespace platform {
namespace {

using xml::kFirstXmlDate;
using xml::kLastXmlDate;
using xml::kUidKey;

constexpr const char* kUidLookalike =
    "a dictionary holding only CF$UID and an integer would read back as a UID";

// A text or a key that XML 1.0 has no form for: a NUL (which the writer would cut the text at),
// another control character but tab, line feed and carriage return, U+FFFE, U+FFFF, or bytes
// that are no UTF-8. Written raw, the last ones would read back here as themselves, but
// xmllint, plistlib and the platform refuse the whole file.
std::optional<std::string> textLoss(std::string_view what, std::string_view s) {
  auto why = xmlCannotHoldText(s);
  if (!why) return std::nullopt;
  return std::string(what) + " " + *why + " cannot be written as XML";
}

// A dictionary the reader takes for a UID: CF$UID alone (nothing-values are not written), with
// an integer of 32 bits.
bool readsBackAsUid(const Dictionary& d) {
  const Value* only = nullptr;
  for (const auto& [k, e] : d) {
    if (e.isNothing()) continue;
    if (only || k != kUidKey) return false;
    only = &e;
  }
  return only && only->isInteger() && !only->isUnsignedInteger() && only->asInteger() >= 0 &&
         only->asInteger() <= UINT32_MAX;
}

std::optional<std::string> lossOf(const Value& v);

// What an entry of a dictionary loses, its key first.
std::optional<std::string> entryLossOf(const std::string& key, const Value& v) {
  if (v.isNothing()) return std::nullopt;
  if (auto why = textLoss("a key", key)) return why;
  return lossOf(v);
}

std::optional<std::string> lossOf(const Value& v) {
  switch (v.type()) {
    case ValueType::String:
      return textLoss("a text", v.asString());
    case ValueType::Integer:
      if (v.isIntegerPastRange()) {
        return v.isUnsignedInteger()
                   ? "an integer above 2^64-1 (outside 64 bits) cannot be written as XML"
                   : "an integer below -2^63 (outside 64 bits) cannot be written as XML";
      }
      return std::nullopt;
    case ValueType::Date: {
      const double s = v.asDate().secondsSinceReferenceDate;
      if (std::isnan(s)) return "a date that is not a number (NaN) cannot be written as XML";
      const double whole = std::floor(s);
      if (whole < kFirstXmlDate || whole > kLastXmlDate) {
        return "a date outside the years 1 to 9999 cannot be written as XML";
      }
      return std::nullopt;
    }
    case ValueType::Null:
      return "a null cannot be written as XML";
    case ValueType::Array:
      for (const auto& e : v.asArray()) {
        if (auto why = lossOf(e)) return why;
      }
      return std::nullopt;
    case ValueType::Dictionary: {
      const Dictionary& d = v.asDictionary();
      for (const auto& [k, e] : d) {
        if (auto why = entryLossOf(k, e)) return why;
      }
      if (readsBackAsUid(d)) return kUidLookalike;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> xmlCannotHold(const Value& value) { return lossOf(value); }

std::optional<XmlUnwritableEntry> firstEntryXmlCannotHold(const Dictionary& dict) {
  for (const auto& [k, e] : dict) {
    if (auto why = entryLossOf(k, e)) return XmlUnwritableEntry{k, std::move(*why)};
  }
  if (readsBackAsUid(dict)) return XmlUnwritableEntry{std::string(kUidKey), kUidLookalike};
  return std::nullopt;
}

}  // namespace platform
