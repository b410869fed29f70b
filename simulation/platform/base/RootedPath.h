// Opening files beneath the device root so that nothing outside it is ever reached.
//
// A host path under the device root is resolved from a descriptor of the root (the one opened
// when the root was set, DeviceRoot.h) with the kernel's RESOLVE_IN_ROOT: "..", symlinks and
// absolute symlink targets all stay inside, so an absolute symlink in the root names a device
// path, as it would on the device. Where the kernel has no openat2, the same resolution is done
// one component at a time in user space (a few times slower: docs/RELIABILITY.md).
//
// A host path outside the root (a test's temporary file while the root is elsewhere) is opened
// as it stands: it is not a device file, and the caller chose it. So is every path while the
// root is "/", where resolving in the root and as it stands are one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"
#include "platform/base/UniqueFd.h"

namespace platform {

// Each failure is an Error of the call's errno (ErrorKind::System) naming the path it was given.

// Opens hostPath with open(2)'s flags and mode, resolved beneath the device root (EXDEV never:
// nothing can lead out).
Expected<UniqueFd> openUnderRoot(const std::filesystem::path& hostPath, int flags, mode_t mode = 0);

// The directory that holds hostPath, opened (O_DIRECTORY) beneath the root, and the name of
// hostPath in it: the pair to give mkdirat, renameat, unlinkat, openat or a socket's
// "/proc/self/fd/N/name". With createMissing, missing directories are made (mode 0755) one at
// a time inside the root. The directory is opened O_PATH, or with directoryFlags (O_RDONLY: to
// read it and fsync it).
struct RootedParent {
  UniqueFd directory;
  std::string name;
};
Expected<RootedParent> openParentUnderRoot(const std::filesystem::path& hostPath,
                                           bool createMissing, int directoryFlags = O_PATH);

// As openUnderRoot(devicePath(devicePathText), ...), without making the host path on the way.
Expected<UniqueFd> openDevicePath(std::string_view devicePathText, int flags, mode_t mode = 0);

// As openUnderRoot, for a root held as a descriptor (O_PATH is enough) and a path relative to
// it: for code that serves a root other than the process's device root.
Expected<UniqueFd> openBeneathRoot(int rootFd, const std::string& relative, int flags,
                                   mode_t mode = 0);

// Opens a host path as it stands, as open(2) does (symlinks followed), whatever its length: one
// longer than the kernel takes in a call (PATH_MAX) is opened a part at a time, each cut at a
// slash and resolved from the directory the part before it reached, which is how the kernel
// resolves the whole. For the root itself and for what lies outside it.
Expected<UniqueFd> openHostPath(const std::filesystem::path& hostPath, int flags, mode_t mode = 0);
// stat(2) of a host path of any length, as openHostPath resolves it.
Expected<struct stat> statHostPath(const std::filesystem::path& hostPath);
// The directory at a host path of any length, made (mode 0755) with every missing directory on
// the way, as `mkdir -p` does, and opened O_PATH (ENOTDIR: something else is there).
Expected<UniqueFd> makeHostDirectories(const std::filesystem::path& hostPath);

// The path by which a descriptor's file can be named to calls that take only a path
// (connect, bind, dlopen): "/proc/self/fd/N", optionally with a name below a directory.
std::string descriptorPath(int fd, const std::string& name = {});

namespace detail {
// The two resolutions of a path relative to a descriptor of the root, exposed so that the
// user-space one is tested beside the kernel's. The kernel's fails with ENOSYS where it is missing.
Expected<UniqueFd> openBeneathByKernel(int rootFd, const std::string& relative, int flags,
                                       mode_t mode);
Expected<UniqueFd> openBeneathByWalk(int rootFd, const std::string& relative, int flags,
                                     mode_t mode);
}  // namespace detail

}  // namespace platform
