/*
 * Keeps one device for the whole process, created on first use.
 */
#include "platform/uikit/UIDevice.h"

UIDevice& UIDevice::currentDevice() {
  static UIDevice device;
  return device;
}
