// Test fixtures: a temporary device root that is removed afterwards, with the process's notify
// centre replaced by a recording one, and helpers to write files into the root. Binary fixtures
// come from LibplistReference.h (binaryPlist).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/Value.h"
#include "platform/notify/RecordingNotifyCenter.h"
#include "platform/notify/SocketNotifyCenter.h"
#include "tests/support/TempDir.h"

namespace zephlo::test {

// Every test of this fixture runs on its own device root, with a recording notify centre and
// no effect sink; the previous root and centre come back afterwards.
class TempDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& root() const { return dir_.path(); }
  platform::RecordingNotifyCenter& signals() { return *center_; }
  // The file at a device path, for writing fixtures and reading results.
  std::filesystem::path hostPath(std::string_view devicePath) const;
  void writeBytes(std::string_view devicePath, std::string_view bytes) const;
  std::string readBytes(std::string_view devicePath) const;
  // Runs what the main run loop has ready (signal deliveries).
  void runLoop();

 private:
  TempDir dir_;
  platform::RecordingNotifyCenter* center_ = nullptr;
  std::filesystem::path previousRoot_;
};

// How many processes have a socket registered for `name` on the root of `center`.
size_t registrations(const platform::SocketNotifyCenter& center, std::string_view name);

}  // namespace zephlo::test
