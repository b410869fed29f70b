// The paired Bluetooth devices, in the platform's order; of each only its name is known, and a
// device may have none. The host sets the list for the device it plays.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BluetoothDevice {
 public:
  explicit BluetoothDevice(std::optional<std::string> name) : name_(std::move(name)) {}
  // nullopt for a device that reports no name.
  const std::optional<std::string>& name() const { return name_; }

 private:
  std::optional<std::string> name_;
};

class BluetoothManager {
 public:
  static BluetoothManager& sharedInstance();
  const std::vector<std::shared_ptr<BluetoothDevice>>& pairedDevices() const { return paired_; }
  void setPairedDevices(std::vector<std::shared_ptr<BluetoothDevice>> devices) {
    paired_ = std::move(devices);
  }

 private:
  std::vector<std::shared_ptr<BluetoothDevice>> paired_;
};
