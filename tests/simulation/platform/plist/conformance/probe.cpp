// The engine's side of the conformance run (run.py drives it): reads one file and prints what
// was read as one line of JSON with every value's type, or "refused".
//
//   conformance_probe read FILE              our reader
//   conformance_probe libplist FILE          libplist's reader, the reference (one process per
//                                            file: it trusts what it reads)
//   conformance_probe write FILE ROOT KEY    copies FILE into a device root at ROOT, sets KEY in
//                                            it with updateDictionary, then prints our read of
//                                            the result
//
// Values print exactly: integers in decimal, reals and dates as the bits of their double, text
// and data as hex of their bytes, dictionaries as [key, value] pairs in the order held. A type
// this program does not know yet prints with its name and describe(), so a new kind of value in
// the engine shows as a difference instead of breaking the build.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Hex.h"
#include "platform/base/Value.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/LibplistReference.h"

namespace {

using nlohmann::json;
using platform::Value;
using platform::ValueType;

// Where `write` puts the copy, under the device root.
constexpr std::string_view kDevicePath = "/var/mobile/Library/Preferences/conformance.plist";

std::string hex(std::string_view bytes) { return platform::lowerHex(bytes); }

std::string bits(double d) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx",
                static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(d)));
  return buffer;
}

json toJson(const Value& value) {
  switch (value.type()) {
    case ValueType::Nothing:
      return {{"t", "nothing"}};
    case ValueType::Boolean:
      return {{"t", "bool"}, {"v", value.asBoolean()}};
    case ValueType::Integer:
      return {{"t", "int"},
              {"v", value.isUnsignedInteger() ? std::to_string(value.asUnsignedInteger())
                                              : std::to_string(value.asInteger())}};
    case ValueType::Real:
      return {{"t", "real"}, {"v", bits(value.asReal())}};
    case ValueType::String:
      return {{"t", "string"}, {"v", hex(value.asString())}};
    case ValueType::Data:
      return {{"t", "data"}, {"v", hex(value.asData().bytes)}};
    case ValueType::Date:
      return {{"t", "date"}, {"v", bits(value.asDate().secondsSinceReferenceDate)}};
    case ValueType::Array: {
      json items = json::array();
      for (const Value& item : value.asArray()) items.push_back(toJson(item));
      return {{"t", "array"}, {"v", std::move(items)}};
    }
    case ValueType::Dictionary: {
      json entries = json::array();
      for (const auto& [key, item] : value.asDictionary()) {
        entries.push_back(json::array({hex(key), toJson(item)}));
      }
      return {{"t", "dict"}, {"v", std::move(entries)}};
    }
    case ValueType::Uid:
      return {{"t", "uid"}, {"v", std::to_string(value.asUid().value)}};
    case ValueType::Null:
      return {{"t", "null"}};
    default:
      return {{"t", std::string(platform::valueTypeName(value.type()))},
              {"describe", platform::describe(value)}};
  }
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void print(const std::optional<Value>& value) {
  std::cout << (value ? json({{"value", toJson(*value)}}).dump() : std::string("refused")) << '\n';
}

int usage() {
  std::cerr << "usage: conformance_probe read FILE | libplist FILE | write FILE ROOT KEY\n";
  return 2;
}

int write(const std::string& file, const std::filesystem::path& root, const std::string& key) {
  std::error_code error;
  platform::setDeviceRoot(root);
  const std::filesystem::path copy = platform::devicePath(kDevicePath);
  std::filesystem::create_directories(copy.parent_path(), error);
  if (error || !std::filesystem::copy_file(
                   file, copy, std::filesystem::copy_options::overwrite_existing, error)) {
    std::cerr << "conformance_probe: cannot copy " << file << " to " << copy << ": "
              << error.message() << '\n';
    return 1;
  }
  const platform::DictionaryUpdate update =
      platform::updateDictionary(kDevicePath, [&](platform::Dictionary& dict) {
        dict[key] = Value("added");
        return true;
      });
  if (!update.written()) {
    std::cout << json({{"written", false}, {"error", update.error.message()}}).dump() << '\n';
    return 0;
  }
  const std::optional<std::string> bytes = readFile(copy);
  const std::optional<Value> back = bytes ? platform::parsePropertyList(*bytes) : std::nullopt;
  json out = {{"written", true}, {"path", copy.string()}};
  out["value"] = back ? toJson(*back) : json("refused");
  std::cout << out.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  const std::string file = argv[2];
  if (mode == "write") {
    if (argc != 5) return usage();
    return write(file, argv[3], argv[4]);
  }
  if (argc != 3 || (mode != "read" && mode != "libplist")) return usage();
  const std::optional<std::string> bytes = readFile(file);
  if (!bytes) {
    std::cerr << "conformance_probe: cannot read " << file << '\n';
    return 1;
  }
  print(mode == "read" ? platform::parsePropertyList(*bytes) : platform::parseWithLibplist(*bytes));
  return 0;
}
