/*
 * Prepares a device root in a fixed order: openDevice creates the folder and checks it, has the
 * staged files copied in, and only then sets the process-wide device root and notify centre. It
 * stops at the first error text, so a failed start leaves both of those as they were.
 * chooseDeviceRoot only computes a path and touches no disk.
 */
#include "Device.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "foundation/DeviceRoot.h"
#include "foundation/DirectoryListing.h"
#include "notify/SocketNotifyCenter.h"

namespace zephlo::host {
namespace fs = std::filesystem;

fs::path chooseDeviceRoot(const std::optional<std::string>& rootOption) {
  // An empty option or variable counts as unset and falls through to the next choice.
  if (rootOption && !rootOption->empty()) return *rootOption;
  if (const char* env = std::getenv("ZEPHLO_ROOT"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return fs::path(xdg) / "zephlo/device";
  }
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : ".") / ".local/share/zephlo/device";
}

fs::path stagedDeviceTree() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Two steps up from the executable: /opt/z/bin/zephlo gives /opt/z/share/zephlo/device.
  return exe.parent_path().parent_path() / "share/zephlo/device";
}

// Copies each regular file under `from` (the staged tree below `rel`) to the same place under
// root, unless a copy of the same size and time is already there.
std::optional<std::string> installTree(const fs::path& staged, const fs::path& rel,
                                       const fs::path& root) {
  const fs::path dir = staged / rel;
  auto entries = platform::listDirectory(dir);
  if (!entries) return "cannot list " + dir.string();
  for (const auto& entry : *entries) {
    if (entry.isDirectory) {
      if (auto error = installTree(staged, rel / entry.name, root)) return error;
      continue;
    }
    if (!entry.isRegularFile) continue;
    const fs::path source = dir / entry.name;
    const fs::path target = root / rel / entry.name;
    std::error_code ec;
    const auto sourceTime = fs::last_write_time(source, ec);
    if (ec) return "cannot read " + source.string() + ": " + ec.message();
    // Kept apart from ec: trouble reading the target only means that it is copied again. Size and
    // time must be equal, so a target with a later time is replaced too.
    std::error_code missing;
    if (fs::exists(target, missing) &&
        fs::file_size(target, missing) == fs::file_size(source, ec) &&
        fs::last_write_time(target, missing) == sourceTime && !missing) {
      continue;
    }
    auto bytes = platform::readWholeFile(source);
    if (!bytes) return "cannot read " + source.string();
    auto outcome = platform::writeFileAtomically(target, *bytes);
    if (!outcome.ok) return "cannot install " + target.string() + ": " + outcome.error;
    fs::permissions(target, fs::status(source, ec).permissions(), ec);
    // Comes after the write, which leaves a fresh time on the target; without the staged time the
    // next run would find a difference and copy the file again.
    fs::last_write_time(target, sourceTime, ec);
  }
  return std::nullopt;
}

std::optional<std::string> installDeliverables(const fs::path& root) {
  const fs::path staged = stagedDeviceTree();
  std::error_code ec;
  if (!fs::is_directory(staged, ec)) {
    return "the built deliverables are missing (looked in " + staged.string() + ")";
  }
  return installTree(staged, {}, root);
}

std::optional<std::string> openDevice(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return "cannot create the device root " + root.string() + ": " + ec.message();
  if (!fs::is_directory(root, ec)) return root.string() + " is not a directory";
  if (::access(root.c_str(), W_OK) != 0)
    return "the device root " + root.string() + " is not writable";
  if (auto error = installDeliverables(root)) return error;
  // Must come before the notify centre, which is built from the root read back through
  // deviceRoot().
  platform::setDeviceRoot(root);
  platform::setDarwinNotifyCenter(
      std::make_unique<platform::SocketNotifyCenter>(platform::deviceRoot()));
  return std::nullopt;
}

}  // namespace zephlo::host
