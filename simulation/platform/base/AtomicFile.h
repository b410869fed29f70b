// Whole-file reads and atomic, durable whole-file writes, beneath the device root.
//
// Paths under the device root are resolved inside it (RootedPath.h): a symlink on the way, of a
// directory or of the file, never leads a read or a write outside the root. Paths outside the
// root (a test's temporary file) are used as they stand.
//
// A write goes to a temporary file made (O_EXCL) in the target's directory, is written whole,
// given the old file's owner and group (as far as the writer may set them) and mode (a new file:
// the writer's, 0644), fsync'd, renamed over the target, and the directory is fsync'd. Readers
// therefore see the old file or the new one, never a part of either; after a crash the target is
// one or the other. A failed write leaves the old file as it was and no temporary file behind. A
// symlink at the target is replaced, never followed.
//
// Not locked: two writers racing each other both succeed and the later rename wins. Use
// FileLock around a read-modify-write.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"

namespace platform {

// Files larger than this are not read (they read as unreadable). A read may take many times the
// file's size: a raw NUL byte in an XML text becomes three bytes, and every element parsed is a
// value held beside the bytes. At this limit the worst read measured (an XML array of empty
// dictionaries) peaks at 3.3 GB, a text of NULs at 0.8 GB (docs/RELIABILITY.md); the largest real
// file, a history log of a million lines, is 88 MB.
inline constexpr std::size_t kMaxReadFileSize = std::size_t{128} << 20;
// The limit as a person reads it: "128 MiB".
std::string maxReadFileSizeText();

// Reads a regular file whole. Anything else (missing, a directory, a FIFO, a device, too large,
// no permission) is an Error whose code is the errno that explains it: EISDIR for a directory,
// EINVAL for another special file, EFBIG past the limit. Opening never waits on a FIFO or a
// device.
Expected<std::string> readWholeFile(const std::filesystem::path& path);
// The same for a file already open (the offset is not moved: reads start at 0); `mode`, when
// given, receives the permission bits of the file read.
Expected<std::string> readWholeDescriptor(int fd, mode_t* mode = nullptr);
// The same into `out`, whose memory is reused (`out` unspecified after an Error).
Expected<void> readWholeDescriptorInto(int fd, std::string& out, mode_t* mode = nullptr);

// As readWholeDescriptorInto, for a small file read often into memory kept between reads (a
// pane's rows): the first read goes straight into `out`, with room for what `out` held before
// and 1 KiB more (4 KiB at least), and only a file that fills it is fstat'd, sized and refused
// when it is no regular file or too large. A FIFO or a socket fails that first read (ESPIPE), a
// directory too (EISDIR); the errors are the platform's, not readWholeDescriptorInto's.
Expected<void> readSmallDescriptorInto(int fd, std::string& out);

struct WriteOptions {
  std::optional<mode_t> mode;        // the new file's mode; else the old file's, else 0644
  std::optional<timespec> modified;  // the new file's modification time; else now
  // Whether the caller wants the new file's figures (the result's stat); they cost two stats.
  bool statWritten = false;
};

// Replaces the file at path with bytes, atomically and durably. Creates missing parent
// directories (mode 0755), inside the root. The temporary file is ".<name>.tmp-<pid>-XXXXXX" in
// the same directory. An Error has the platform's reason ("Permission denied") and its errno.
Expected<void> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The same into the directory open at directoryFd under `name`. O_PATH is enough; a descriptor
// open for reading also serves for the directory's fsync, saving an open of it. The value is the
// new file as the write left it, after the rename (inode, size, change time), when asked for
// with statWritten; else zeros.
using WriteResult = Expected<struct stat>;
WriteResult writeFileAtomicallyAt(int directoryFd, const std::string& name, std::string_view bytes,
                                  const WriteOptions& options = {});

// Removes the file (or empty directory) at path, inside the root.
Expected<void> removeFile(const std::filesystem::path& path);

// Removes the temporary files that writers of `path` left behind when they died mid-write (their
// process is gone, or has ended and waits to be reaped). Called by a writer that holds the
// file's lock, so no live writer is using one.
void removeStaleTemporaries(const std::filesystem::path& path);
// The same for the file `name` in the directory open at directoryFd. A descriptor open for
// reading is read itself (from its start), saving an open of the directory; an O_PATH one is
// opened anew for reading.
void removeStaleTemporariesAt(int directoryFd, const std::string& name);

}  // namespace platform
