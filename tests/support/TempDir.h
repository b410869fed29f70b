// A scratch directory, removed with everything in it when the object goes. Free of GoogleTest,
// so that benchmarks and tools use the same one as the tests.
#pragma once

#include <filesystem>
#include <string_view>

namespace zephlo::test {

class TempDir {
 public:
  // A fresh directory named prefix-XXXXXX below `parent` (the system's temporary directory
  // unless given).
  explicit TempDir(std::string_view prefix = "zephlo-test",
                   const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace zephlo::test
