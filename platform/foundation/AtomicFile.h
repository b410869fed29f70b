// Whole-file reads and atomic, durable whole-file writes.
//
// A write goes to a temporary file made with mkstemp in the target's directory, is written whole,
// fsync'd, given the old file's mode (a new file: 0644), renamed over the target, and the
// directory is fsync'd. Readers therefore see the old file or the new one, never a part of
// either; after a crash the target is one or the other. A failed write leaves the old file as it
// was and no temporary file behind. A symlink at the target is replaced, never followed.
//
// Not locked: two writers racing each other both succeed and the later rename wins. Use
// FileLock around a read-modify-write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Files larger than this are not read (they read as unreadable).
inline constexpr std::size_t kMaxReadFileSize = std::size_t{1} << 30;

// Reads a regular file whole. Anything else (missing, a directory, a FIFO, a device, too large,
// no permission) gives nullopt and, when asked, the errno that explains it.
std::optional<std::string> readWholeFile(const std::filesystem::path& path, int* error = nullptr);

struct WriteOutcome {
  bool ok = false;
  std::string error;  // the platform's reason when !ok, e.g. "Permission denied"
};

// Replaces the file at path with bytes, atomically and durably. Creates missing parent
// directories (mode 0755). The temporary file is ".<name>.tmp-<pid>-XXXXXX" in the same
// directory.
WriteOutcome writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writers of `path` left behind when they died mid-write (their
// process is gone, or has ended and waits to be reaped). Called by a writer that holds the
// file's lock, so no live writer is using one.
void removeStaleTemporaries(const std::filesystem::path& path);

}  // namespace platform
