#include "platform/base/DeviceRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/base/RootedPath.h"
#include "platform/base/UniqueFd.h"

namespace platform {
namespace {

std::filesystem::path& rootStorage() {
  static std::filesystem::path root = "/";
  return root;
}

UniqueFd& rootFdStorage() {
  // Never destroyed: what is torn down at exit may still open files beneath the root.
  static UniqueFd* fd = new UniqueFd;
  return *fd;
}

}  // namespace

void setDeviceRoot(const std::filesystem::path& root) {
  auto normal = std::filesystem::absolute(root).lexically_normal();
  // "/tmp/device/" names the same directory as "/tmp/device": keep one spelling.
  if (normal.native().size() > 1 && normal.native().back() == '/') normal = normal.parent_path();
  rootStorage() = normal;
  // A root that can't be opened now is opened by each use instead (RootedPath.cpp), which then
  // fails with the reason.
  rootFdStorage() = openHostPath(normal, O_PATH | O_DIRECTORY).asOptional().value_or(UniqueFd());
}

const std::filesystem::path& deviceRoot() { return rootStorage(); }

int deviceRootDescriptor() { return rootFdStorage().get(); }

Expected<void> reopenDeviceRoot() {
  ZEPHLO_TRY_ASSIGN(UniqueFd fresh, openHostPath(rootStorage(), O_PATH | O_DIRECTORY));
  UniqueFd& fd = rootFdStorage();
  if (!fd) {
    fd = std::move(fresh);
    return {};
  }
  // dup3 puts the new directory behind the old number in one step.
  if (::dup3(fresh.get(), fd.get(), O_CLOEXEC) < 0) {
    const int e = errno;
    return errorFromErrno(e, rootStorage().string());
  }
  return {};
}

bool deviceRootInPlace() {
  const int fd = rootFdStorage().get();
  if (fd < 0) return false;
  const auto atPath = statHostPath(rootStorage());
  struct stat held {};
  // A removed directory has no links left; its inode number may already be a new one's.
  return atPath && ::fstat(fd, &held) == 0 && held.st_nlink > 0 && atPath->st_dev == held.st_dev &&
         atPath->st_ino == held.st_ino;
}

std::filesystem::path devicePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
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
  if (rel.empty() || *rel.begin() == "..") return hostPath.string();
  if (rel == ".") return "/";
  return "/" + rel.string();
}

}  // namespace platform
