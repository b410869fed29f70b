/*
 * Builds the process's single scratch device on the first get() and points the platform at it. The
 * constructor installs the root, after which setFile and readFile find real paths through
 * platform::devicePath. An exit handler reaches that root through a file-level pointer, and drain
 * resets the run loop and signal record between runs.
 */
#include "fuzz/ScratchDevice.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::fuzz {
namespace {

std::filesystem::path makeRoot() {
  std::error_code ec;
  std::filesystem::path base = "/dev/shm";
  if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
  std::string tmpl = (base / "zephlo-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's inside tmpl, so the string returned below is the finished name.
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  return tmpl;
}

// Points into the ScratchDevice, which get() never deletes, so it is still valid when the exit
// handler runs.
std::filesystem::path* rootToRemove = nullptr;

void removeRoot() {
  std::error_code ec;
  if (rootToRemove) std::filesystem::remove_all(*rootToRemove, ec);
}

}  // namespace

ScratchDevice& ScratchDevice::get() {
  static ScratchDevice* device = new ScratchDevice();  // lives until exit, as the root does
  return *device;
}

ScratchDevice::ScratchDevice() : root_(makeRoot()) {
  platform::setDeviceRoot(root_);
  auto center = std::make_unique<platform::RecordingNotifyCenter>();
  // The pointer is taken before the move, which leaves the local unique_ptr empty.
  center_ = center.get();
  platform::setDarwinNotifyCenter(std::move(center));
  platform::setEffectSink(nullptr);
  rootToRemove = &root_;
  std::atexit(removeRoot);
}

void ScratchDevice::setFile(std::string_view devicePath, std::string_view bytes) const {
  const auto path = platform::devicePath(devicePath);
  std::error_code ec;
  if (bytes.empty()) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string ScratchDevice::readFile(std::string_view devicePath, bool& exists) const {
  std::ifstream in(platform::devicePath(devicePath), std::ios::binary);
  exists = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ScratchDevice::drain() {
  // Pending work runs before the clear, so signals posted by that work are forgotten too.
  platform::RunLoop::main().runPending();
  center_->clear();
}

}  // namespace zephlo::fuzz
