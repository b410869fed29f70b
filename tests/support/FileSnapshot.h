// What a directory holds, entry by entry, to tell afterwards that nothing in it changed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/FileBytes.h"

namespace zephlo::test {

// Every entry below `dir`: a regular file as its bytes, a symlink as its target, anything else
// by its kind.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const auto rel = it->path().lexically_relative(dir).string();
    if (it->is_symlink(ec)) {
      out[rel] = "-> " + std::filesystem::read_symlink(it->path(), ec).string();
    } else if (it->is_regular_file(ec)) {
      out[rel] = bytesOf(it->path());
    } else {
      out[rel] = it->is_directory(ec) ? "(directory)" : "(special)";
    }
  }
  return out;
}

}  // namespace zephlo::test
