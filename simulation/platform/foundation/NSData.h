// Whole-file reads of bytes (NSData dataWithContentsOfFile:), on device paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class NSData {
 public:
  // The file's bytes; nullopt (nil) when it can't be read.
  static std::optional<std::string> dataWithContentsOfFile(std::string_view devicePath);
};
