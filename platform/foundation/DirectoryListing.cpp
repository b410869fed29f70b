/*
 * Lists a directory's entries with their kinds, in readdir's unsorted order; a directory that
 * can't be opened gives nullopt, an empty one an empty list.
 */
#include "foundation/DirectoryListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

std::optional<std::vector<DirectoryEntry>> listDirectory(const std::filesystem::path& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), ::closedir);
  if (!listing) return std::nullopt;
  std::vector<DirectoryEntry> out;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry e{std::string(name)};
    unsigned char type = entry->d_type;
    // These need a stat, which follows links: a link to a directory counts as a directory, while a
    // dangling link keeps both flags false.
    if (type == DT_UNKNOWN || type == DT_LNK) {
      struct stat st {};
      type = DT_UNKNOWN;
      if (::fstatat(::dirfd(listing.get()), entry->d_name, &st, 0) == 0) {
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
