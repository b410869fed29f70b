// A paired Bluetooth device: of it only its name is known, and a device may have none.
#pragma once

#include <optional>
#include <string>
#include <utility>

class BluetoothDevice {
 public:
  explicit BluetoothDevice(std::optional<std::string> name) : name_(std::move(name)) {}
  // nullopt for a device that reports no name.
  const std::optional<std::string>& name() const { return name_; }

 private:
  std::optional<std::string> name_;
};
