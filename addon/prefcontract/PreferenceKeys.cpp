#include "prefcontract/PreferenceKeys.h"

namespace zephlo {

std::string_view keyTypeName(KeyType type) {
  switch (type) {
    case KeyType::Boolean:
      return "boolean";
    case KeyType::Integer:
      return "integer";
    case KeyType::Real:
      return "real";
    case KeyType::Text:
      return "text";
  }
  return "unknown";
}

platform::Value PreferenceKey::defaultValue() const {
  if (!hasDefault) return {};
  switch (type) {
    case KeyType::Boolean:
      return platform::Value(defaultNumber != 0);
    case KeyType::Integer:
      return platform::Value(static_cast<std::int64_t>(defaultNumber));
    case KeyType::Real:
      return platform::Value(defaultNumber);
    case KeyType::Text:
      return {};
  }
  return {};
}

std::optional<PreferenceKey> preferenceKeyNamed(std::string_view name) {
  for (const auto& key : kPreferenceKeys) {
    if (key.name == name) return key;
  }
  return std::nullopt;
}

}  // namespace zephlo
