/* The whole-process floor: the least program that answers what `zephlo cc state` answers. It
 * reads the preference domain under a device root once with libplist and prints whether
 * `enabled` is on (a missing file or key reads as on, as the tile's does). No bundle is loaded
 * and nothing is kept.
 *
 *   min_reader ROOT */
#include <fcntl.h>
#include <plist/plist.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static const char kDomain[] = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s ROOT\n", argv[0]);
    return 2;
  }
  char path[4096];
  if (snprintf(path, sizeof path, "%s%s", argv[1], kDomain) >= (int)sizeof path) return 2;

  int enabled = 1;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
    char* bytes = malloc((size_t)st.st_size);
    const ssize_t n = bytes ? read(fd, bytes, (size_t)st.st_size) : -1;
    plist_t root = NULL;
    if (n > 0) plist_from_memory(bytes, (uint32_t)n, &root);
    plist_t item = root ? plist_dict_get_item(root, "enabled") : NULL;
    if (item && plist_get_node_type(item) == PLIST_BOOLEAN) {
      uint8_t value = 1;
      plist_get_bool_val(item, &value);
      enabled = value != 0;
    }
    plist_free(root);
    free(bytes);
  }
  if (fd >= 0) close(fd);
  puts(enabled ? "on" : "off");
  return 0;
}
