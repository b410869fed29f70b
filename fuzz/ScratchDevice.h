// A device root for the fuzz targets that go through files: a fresh directory, on the memory
// file system when there is one (each write is fsync'd; a disk would make that the cost of every
// run), with a recording notify centre and no effect sink. Made once per process and removed
// when the process exits normally; a crashed run leaves its directory for a look.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/notify/RecordingNotifyCenter.h"

namespace zephlo::fuzz {

class ScratchDevice {
 public:
  // The process's one scratch device; installs root, centre and sink on first use.
  static ScratchDevice& get();

  platform::RecordingNotifyCenter& signals() { return *center_; }

  // Puts `bytes` at the device path (creating folders), or removes the file when `bytes` is
  // empty, so that an empty input stands for a missing file.
  void setFile(std::string_view devicePath, std::string_view bytes) const;
  // The whole file; `exists` tells a missing file from an empty one.
  std::string readFile(std::string_view devicePath, bool& exists) const;
  // Runs the deliveries the centre queued, so they do not pile up across runs.
  void drain();

 private:
  ScratchDevice();
  std::filesystem::path root_;
  platform::RecordingNotifyCenter* center_ = nullptr;
};

}  // namespace zephlo::fuzz
