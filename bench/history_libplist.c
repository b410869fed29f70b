/* The history viewer's two file operations written with libplist 2.2 alone, the peer of
 * history_bench (same arguments, same output line, same clock around the operation only).
 *
 *   history_libplist ROOT load    read the log, parse it, walk the "History" array with
 *                                 libplist's iterator (indexing an array parsed from the binary
 *                                 form costs time linear in the index, so a table that asked
 *                                 for row i by index would be quadratic)
 *   history_libplist ROOT delete  flock on a side file, read, parse, remove line N/2, serialize
 *                                 as XML, the bare durable write (durable_write.h), unlock
 *
 * Prints "<op> lines=<N> seconds=<S>"; for delete N is the count after the removal. */
#include <fcntl.h>
#include <plist/plist.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "bench/durable_write.h"

static const char kLog[] = "/var/mobile/Library/Preferences/com.tavrin.zephlologx.plist";
static const char kLock[] = "/var/mobile/Library/Preferences/.com.tavrin.zephlologx.plist.lock";

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

/* The file's top-level dictionary, or NULL. */
static plist_t readLog(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  plist_t root = NULL;
  if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < UINT32_MAX) {
    char* bytes = malloc((size_t)st.st_size);
    size_t done = 0;
    while (bytes && done < (size_t)st.st_size) {
      const ssize_t n = read(fd, bytes + done, (size_t)st.st_size - done);
      if (n <= 0) break;
      done += (size_t)n;
    }
    if (bytes && done == (size_t)st.st_size) plist_from_memory(bytes, (uint32_t)done, &root);
    free(bytes);
  }
  close(fd);
  if (root && plist_get_node_type(root) != PLIST_DICT) {
    plist_free(root);
    root = NULL;
  }
  return root;
}

static plist_t historyOf(plist_t root) {
  plist_t lines = root ? plist_dict_get_item(root, "History") : NULL;
  return lines && plist_get_node_type(lines) == PLIST_ARRAY ? lines : NULL;
}

static int load(const char* path) {
  const double start = now();
  plist_t root = readLog(path);
  plist_t lines = historyOf(root);
  size_t count = 0;
  uint64_t characters = 0;
  if (lines) {
    plist_array_iter it = NULL;
    plist_array_new_iter(lines, &it);
    plist_t item = NULL;
    for (plist_array_next_item(lines, it, &item); item; plist_array_next_item(lines, it, &item)) {
      uint64_t length = 0;
      if (plist_get_string_ptr(item, &length)) characters += length;
      ++count;
    }
    free(it);
  }
  const double seconds = now() - start;
  printf("load lines=%zu seconds=%.6f characters=%llu\n", count, seconds,
         (unsigned long long)characters);
  plist_free(root);
  return lines ? 0 : 1;
}

static int removeMiddle(const char* path, const char* lockPath) {
  const double start = now();
  const int lockFd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd >= 0) flock(lockFd, LOCK_EX);
  plist_t root = readLog(path);
  plist_t lines = historyOf(root);
  int ok = 0;
  uint32_t after = 0;
  if (lines && plist_array_get_size(lines) > 0) {
    plist_array_remove_item(lines, plist_array_get_size(lines) / 2);
    after = plist_array_get_size(lines);
    char* xml = NULL;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    ok = xml && bench_durable_write(path, xml, length) == 0;
    plist_to_xml_free(xml);
  }
  if (lockFd >= 0) {
    flock(lockFd, LOCK_UN);
    close(lockFd);
  }
  const double seconds = now() - start;
  printf("delete lines=%u seconds=%.6f\n", after, seconds);
  plist_free(root);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ROOT load|delete\n", argv[0]);
    return 2;
  }
  char path[4096];
  char lockPath[4096];
  if (snprintf(path, sizeof path, "%s%s", argv[1], kLog) >= (int)sizeof path ||
      snprintf(lockPath, sizeof lockPath, "%s%s", argv[1], kLock) >= (int)sizeof lockPath) {
    return 2;
  }
  if (strcmp(argv[2], "load") == 0) return load(path);
  if (strcmp(argv[2], "delete") == 0) return removeMiddle(path, lockPath);
  fprintf(stderr, "history_libplist: unknown operation '%s'\n", argv[2]);
  return 2;
}
