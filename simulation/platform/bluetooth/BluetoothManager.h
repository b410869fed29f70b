// The paired Bluetooth devices, in the platform's order. The host sets the list for the device
// it plays.
#pragma once

#include <memory>
#include <vector>

#include "platform/bluetooth/BluetoothDevice.h"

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
