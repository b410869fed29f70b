/*
 * Translates between device paths and host paths under one process-wide root, working on the text
 * alone.
 */
#include "foundation/DeviceRoot.h"

#include <vector>

namespace platform {
namespace {

std::filesystem::path& rootStorage() {
  static std::filesystem::path root = "/";
  return root;
}

}  // namespace

void setDeviceRoot(const std::filesystem::path& root) {
  // Absolute and normalised, because devicePathOf compares paths lexically against it.
  rootStorage() = std::filesystem::absolute(root).lexically_normal();
}

const std::filesystem::path& deviceRoot() { return rootStorage(); }

std::filesystem::path devicePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    // A ".." with nothing left to pop is dropped, so "/../../etc" becomes <root>/etc and can't
    // climb above the root.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::filesystem::path out = deviceRoot();
  for (auto part : parts) out /= std::filesystem::path(part);
  return out;
}

std::string devicePathOf(const std::filesystem::path& hostPath) {
  const auto& root = deviceRoot();
  auto rel = hostPath.lexically_normal().lexically_relative(root);
  // With root /r, /r/a/b gives "/a/b"; /x is relative "../x", lies outside and is returned
  // unchanged.
  if (rel.empty() || *rel.begin() == "..") return hostPath.string();
  if (rel == ".") return "/";
  return "/" + rel.string();
}

}  // namespace platform
