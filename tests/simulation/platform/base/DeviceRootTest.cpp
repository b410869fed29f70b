/*
 * Checks the mapping from device paths to host paths and back, with the shared device root set to
 * /tmp/dev for the test and put back at the end.
 */
#include <gtest/gtest.h>

#include "platform/base/DeviceRoot.h"

namespace {

TEST(DeviceRootTest, DevicePathsMapUnderTheRootAndCannotClimbOut) {
  const auto previous = platform::deviceRoot();
  platform::setDeviceRoot("/tmp/dev");
  struct Case {
    const char* device;
    const char* host;
  };
  // A ".." at the top has no effect: "/var/../../../etc" leaves var, stays at the root twice, and
  // ends in /tmp/dev/etc.
  const Case cases[] = {
      {"/var/mobile/Library/Preferences/a.plist",
       "/tmp/dev/var/mobile/Library/Preferences/a.plist"},
      {"var/mobile", "/tmp/dev/var/mobile"},
      {"/Library//PreferenceBundles/./X.bundle/", "/tmp/dev/Library/PreferenceBundles/X.bundle"},
      {"/../../etc/passwd", "/tmp/dev/etc/passwd"},
      {"/var/../../../etc", "/tmp/dev/etc"},
      {"/", "/tmp/dev"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::devicePath(c.device), c.host) << c.device;

  EXPECT_EQ(platform::devicePathOf("/tmp/dev/Library/X.bundle"), "/Library/X.bundle");
  EXPECT_EQ(platform::devicePathOf("/tmp/dev"), "/");
  EXPECT_EQ(platform::devicePathOf("/elsewhere/file"), "/elsewhere/file");
  platform::setDeviceRoot(previous);
}

}  // namespace
