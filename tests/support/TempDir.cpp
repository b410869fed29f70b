/*
 * Ties a mkdtemp directory to an object's lifetime.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace zephlo::test {

TempDir::TempDir(std::string_view prefix, const std::filesystem::path& parent) {
  std::string tmpl = (parent / (std::string(prefix) + "-XXXXXX")).string();
  // Replaces the X's inside tmpl itself.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With ec, a failed removal does not throw.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zephlo::test
