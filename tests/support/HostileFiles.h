// Hostile and large property-list files made by hand, shared by the bad-input tests and the
// benchmark that times reading them. Header-only: the benchmarks are built without the tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Value.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/support/BinaryLayout.h"

namespace zephlo::hostile {

using platform::Array;
using platform::Dictionary;
using platform::Value;

// A binary property list laid out by hand (libplist can't write the hostile ones): header,
// objects, offset table, trailer; references of one byte, or of four past 255 objects.
inline std::string binary(const std::vector<std::string>& objects) {
  return test::binaryLayout(objects, 8, objects.size() > 255 ? 4 : 1);
}
inline std::string ref(std::uint64_t r, bool wide) {
  if (!wide) return std::string(1, static_cast<char>(r));
  std::string s;
  for (int i = 4; i-- > 0;) s += static_cast<char>((r >> (8 * i)) & 0xFF);
  return s;
}

// Arrays nested `depth` deep, each holding the next one twice: a file of a few hundred bytes
// that stands for 2^(depth+1) - 1 values once every reference is followed.
inline std::string sharedReferenceBomb(int depth) {
  std::vector<std::string> objects;
  const bool wide = depth + 1 > 255;
  for (int i = 0; i < depth; ++i) {
    objects.push_back("\xA2" + ref(static_cast<std::uint64_t>(i + 1), wide) +
                      ref(static_cast<std::uint64_t>(i + 1), wide));
  }
  objects.push_back("\x09");  // true
  return binary(objects);
}

// A one-entry dictionary whose key and value are ASCII strings given as bytes.
inline std::string binaryPair(const std::string& key, const std::string& value) {
  auto ascii = [](const std::string& s) { return static_cast<char>(0x50 | s.size()) + s; };
  return binary({std::string("\xD1\x01\x02", 3), ascii(key), ascii(value)});
}

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// The XML of a history log of `lines` lines, each 67 bytes in the file.
inline std::string historyLog(size_t lines) {
  const std::string marker = "\t\t<string>@</string>\n";
  const std::string one =
      platform::serializeXml(Value(Dictionary{{"History", Value(Array{Value("@")})}}));
  const auto at = one.find(marker);
  std::string out = one.substr(0, at);
  out.reserve(lines * 67 + one.size());
  char line[128];
  for (size_t i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line,
                  "\t\t<string>2026-12-18 09:%02zu joined network-%07zu (ch 11)</string>\n", i % 60,
                  i % 10000000);
    out += line;
  }
  out += one.substr(at + marker.size());
  return out;
}

// XML arrays nested `depth` deep.
inline std::string nestedXml(int depth) {
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<array>";
  for (int i = 0; i < depth; ++i) deep += "</array>";
  return deep;
}

// Ten levels of ten entities: 10^10 copies of ten letters, if entities were expanded.
inline std::string entityExpansion() {
  std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e0 \"aaaaaaaaaa\">";
  for (int i = 1; i < 10; ++i) {
    std::string ten;
    for (int j = 0; j < 10; ++j) ten += "&e" + std::to_string(i - 1) + ";";
    dtd += "<!ENTITY e" + std::to_string(i) + " \"" + ten + "\">";
  }
  return dtd + "]><plist><dict><key>k</key><string>&e9;</string></dict></plist>";
}

}  // namespace zephlo::hostile
