/* The floors of the two history commands, as whole processes: what a C program that does the
 * least of the same job costs.
 *
 *   history_floor count FILE    read the file whole and count its "<string>" elements; prints
 *                               the count (the floor of `zephlo history list`)
 *   history_floor rewrite FILE  read the file whole and write it back durably (durable_write.h:
 *                               mkstemp, write, fsync, rename, fsync of the directory); the
 *                               floor of `zephlo history delete`
 *
 * Exits 0, or 1 with a line on standard error. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/durable_write.h"

static char* readAll(const char* path, size_t* length) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NULL;
  struct stat st;
  char* bytes = NULL;
  if (fstat(fd, &st) == 0 && (bytes = malloc((size_t)st.st_size + 1)) != NULL) {
    size_t done = 0;
    for (;;) {
      const ssize_t n = read(fd, bytes + done, (size_t)st.st_size + 1 - done);
      if (n <= 0) break;
      done += (size_t)n;
      if (done == (size_t)st.st_size + 1) break;
    }
    *length = done;
  }
  close(fd);
  return bytes;
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "count") != 0 && strcmp(argv[1], "rewrite") != 0)) {
    fprintf(stderr, "usage: %s count|rewrite FILE\n", argv[0]);
    return 2;
  }
  size_t length = 0;
  char* bytes = readAll(argv[2], &length);
  if (!bytes) {
    perror(argv[2]);
    return 1;
  }
  if (strcmp(argv[1], "count") == 0) {
    static const char kTag[] = "<string>";
    size_t count = 0;
    const char* p = bytes;
    const char* const end = bytes + length;
    while ((p = memmem(p, (size_t)(end - p), kTag, sizeof kTag - 1)) != NULL) {
      ++count;
      p += sizeof kTag - 1;
    }
    printf("%zu\n", count);
  } else if (bench_durable_write(argv[2], bytes, length) != 0) {
    perror(argv[2]);
    return 1;
  }
  free(bytes);
  return 0;
}
