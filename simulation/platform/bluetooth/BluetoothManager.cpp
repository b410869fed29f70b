/*
 * Holds the one process-wide manager, made on first use.
 */
#include "platform/bluetooth/BluetoothManager.h"

BluetoothManager& BluetoothManager::sharedInstance() {
  static BluetoothManager manager;
  return manager;
}
