/* The bare durable replacement of a file, as a floor and for the C peers: mkstemp beside the
 * target, write, fsync, rename over the target, fsync of the directory. Nothing else: no mode
 * copied, no stale temporaries swept, no lock. Plain C so that the C peers and the C++
 * benchmarks share one copy. Returns 0, or -1 with errno set (the temporary file removed). */
#ifndef ZEPHLO_BENCH_DURABLE_WRITE_H
#define ZEPHLO_BENCH_DURABLE_WRITE_H

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static inline int bench_durable_write(const char* path, const char* bytes, size_t length) {
  char dir[PATH_MAX];
  char tmp[PATH_MAX];
  const char* slash = strrchr(path, '/');
  const size_t dirLength = slash ? (size_t)(slash - path) : 1;
  if (dirLength >= sizeof dir) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (slash == path) {
    strcpy(dir, "/");
  } else if (slash) {
    memcpy(dir, path, dirLength);
    dir[dirLength] = '\0';
  } else {
    strcpy(dir, ".");
  }
  if (snprintf(tmp, sizeof tmp, "%s/.%s.tmp-XXXXXX", dir, slash ? slash + 1 : path) >=
      (int)sizeof tmp) {
    errno = ENAMETOOLONG;
    return -1;
  }

  const int fd = mkstemp(tmp);
  if (fd < 0) return -1;
  size_t done = 0;
  int failed = 0;
  while (!failed && done < length) {
    const ssize_t n = write(fd, bytes + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      failed = 1;
    else
      done += (size_t)n;
  }
  if (!failed && fsync(fd) != 0) failed = 1;
  const int saved = errno;
  if (close(fd) != 0) failed = 1;
  if (failed || rename(tmp, path) != 0) {
    const int reason = failed ? saved : errno;
    unlink(tmp);
    errno = reason;
    return -1;
  }
  const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -1;
  const int synced = fsync(dfd);
  close(dfd);
  return synced;
}

#endif
