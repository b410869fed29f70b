// The entries of a directory, listed with readdir. The directory, and what a symlink among its
// entries names, are resolved inside the device root (RootedPath.h).
//
// std::filesystem's iterators end the process when memory runs out inside them (their
// error-code forms are noexcept); here an allocation failure throws std::bad_alloc, which a
// write can fail on and a command can report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Expected.h"

namespace platform {

struct DirectoryEntry {
  std::string name;
  // What the entry is, a symbolic link followed to what it names.
  bool isDirectory = false;
  bool isRegularFile = false;
};

// The entries other than "." and "..", in the order the directory gives them; an Error when the
// directory can't be opened.
Expected<std::vector<DirectoryEntry>> listDirectory(const std::filesystem::path& dir);

}  // namespace platform
