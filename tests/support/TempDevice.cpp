/*
 * Swaps the process-wide device root and notify centre around each test, so that the file helpers,
 * which resolve through hostPath, work below dir_.
 */
#include "tests/support/TempDevice.h"

#include <fstream>
#include <sstream>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::test {

void TempDeviceTest::SetUp() {
  previousRoot_ = platform::deviceRoot();
  platform::setDeviceRoot(dir_.path());
  auto center = std::make_unique<platform::RecordingNotifyCenter>();
  // Taken before the move empties center; signals() reads through this pointer.
  center_ = center.get();
  platform::setDarwinNotifyCenter(std::move(center));
  platform::setEffectSink(nullptr);
}

void TempDeviceTest::TearDown() {
  // Runs queued deliveries while this test's root and centre are still set, so that they do not
  // spill into the next test.
  platform::RunLoop::main().runPending();
  platform::setDarwinNotifyCenter(nullptr);
  platform::setDeviceRoot(previousRoot_);
}

std::filesystem::path TempDeviceTest::hostPath(std::string_view devicePath) const {
  return platform::devicePath(devicePath);
}

void TempDeviceTest::writeBytes(std::string_view devicePath, std::string_view bytes) const {
  auto p = hostPath(devicePath);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDeviceTest::readBytes(std::string_view devicePath) const {
  std::ifstream in(hostPath(devicePath), std::ios::binary);
  std::ostringstream s;
  // A missing file yields an empty string, the same as an empty file.
  s << in.rdbuf();
  return s.str();
}

void TempDeviceTest::runLoop() { platform::RunLoop::main().runPending(); }

size_t registrations(const platform::SocketNotifyCenter& center, std::string_view name) {
  size_t n = 0;
  // A directory that cannot be opened sets ec and counts as zero.
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(
           center.directory() / platform::SocketNotifyCenter::directoryNameFor(name), ec);
       !ec && it != std::filesystem::directory_iterator(); ++it) {
    ++n;
  }
  return n;
}

}  // namespace zephlo::test
