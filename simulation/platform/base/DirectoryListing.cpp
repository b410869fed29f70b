/*
 * Lists a directory through one descriptor opened inside the root, marking each name as directory,
 * regular file or neither. The type readdir gives is used where there is one, and a stat fills in
 * where there is none. A link takes its target's type.
 */
#include "platform/base/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/base/RootedPath.h"

namespace platform {

Expected<std::vector<DirectoryEntry>> listDirectory(const std::filesystem::path& dir) {
  ZEPHLO_TRY_ASSIGN(UniqueFd fd, openUnderRoot(dir, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd.get()), ::closedir);
  if (!listing) {
    // Saved before the path string is built, which may change errno; fd still owns the descriptor
    // and closes it.
    const int e = errno;
    return errorFromErrno(e, dir.string());
  }
  fd.release();  // the listing owns it now
  std::vector<DirectoryEntry> out;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry e{std::string(name)};
    unsigned char type = entry->d_type;
    struct stat st {};
    // Not following links here leaves them to the block below, which resolves them inside the
    // root.
    if (type == DT_UNKNOWN &&
        ::fstatat(::dirfd(listing.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISLNK(st.st_mode)   ? DT_LNK
             : S_ISDIR(st.st_mode) ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    if (type == DT_LNK) {
      // What the link names, resolved as every other path is: inside the root.
      type = DT_UNKNOWN;
      // A dangling link fails here and is still listed, with both flags false.
      auto target = openUnderRoot(dir / e.name, O_PATH);
      if (target && ::fstat(target->get(), &st) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
    }
    e.isDirectory = type == DT_DIR;
    e.isRegularFile = type == DT_REG;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace platform
