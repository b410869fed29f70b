// A fault injector, loaded into a process with LD_PRELOAD (never installed). From the moment the
// program's main starts, it numbers the file, socket and inotify calls the process makes, and its
// allocations, and can fail one of them or kill the process just before one. Plain C: nothing
// here may allocate or throw while it stands in for a call.
//
// Driven by the environment (read once, before main):
//   ZEPHLO_FAULT_COUNTS=PATH   a file the totals are kept in as they grow ("calls N allocs M",
//                              fixed width), so they survive any end of the process
//   ZEPHLO_FAULT_LOG=PATH      appends the injected fault as a line; with ZEPHLO_FAULT_LOG_ALL=1,
//                              every numbered call: "N name args = result" (an fd argument as
//                              fd=N<path>, a write's size, a rename's two names), and
//                              "N name args KILL" or "= FAULT errno" for the one injected
//   ZEPHLO_FAULT_CALL=N        fails call N with ZEPHLO_FAULT_ERRNO (EIO, ENOSPC, EINTR or a
//                              number) without making it; EINTR is given only to calls that may
//                              be interrupted (marked "eintr" in the log), others run as usual
//   ZEPHLO_FAULT_KILL=N        SIGKILL to the process just before call N
//   ZEPHLO_FAULT_TIME=SECONDS  time() gives this moment, so what a command stamps with the date
//                              (a history line) is the same in every run
//   ZEPHLO_FAULT_ALLOC=N       allocation N (malloc, calloc, realloc, reallocarray, the aligned
//                              ones; operator new comes through malloc) returns NULL with ENOMEM
//
// A forked child stops counting; the variables are removed from the environment at main, so a
// program the process starts runs without faults. close is made before its fault is reported,
// as Linux frees the descriptor whatever close returns.
#define _GNU_SOURCE
// Under _GNU_SOURCE the socket calls take a transparent union; these are defined with the plain
// pointer types the C library's own definitions have, so their declarations are kept out of sight.
#define bind zephlo_declared_bind
#define connect zephlo_declared_connect
#define sendto zephlo_declared_sendto
#include <sys/socket.h>
#undef bind
#undef connect
#undef sendto
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Puts a wrapper in the library's dynamic symbol table. The preloaded library is searched before
// the C library, so the program's calls to that name land here first.
#define VISIBLE __attribute__((visibility("default")))

// The C library's own allocator entry points, linked directly and not looked up with dlsym: dlsym
// may itself allocate, and a malloc that had to look up its successor that way could call itself
// without end.
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);
extern void __libc_free(void*);

// Stays 0 until start_counting has finished, and goes back to 0 in a forked child. While it is 0
// each wrapper passes its call straight on, with no number, no log line and no fault.
static int g_counting;
static long g_calls;
static long g_allocs;
// Numbering starts at 1, so 0 in this or either of the next two fields matches nothing and means
// that no such fault was asked for.
static long g_fail_call;
static long g_kill_call;
static long g_fail_alloc;
static int g_errno = EIO;
static int g_log_fd = -1;
static int g_log_all;
static long g_fixed_time;
static char* g_counts;  // a shared mapping of the counts file, or NULL

// Resolved in start_counting before g_counting is set. emit and decide use these two to log and to
// kill without passing through the counted write and syscall wrappers, which would number the
// injector's own work.
static ssize_t (*real_write)(int, const void*, size_t);
static long (*real_syscall)(long, ...);

// dlsym may allocate (its error text): those allocations are not the program's.
static __thread int t_resolving __attribute__((tls_model("initial-exec")));
// RTLD_NEXT finds the definition that comes after this library in search order, so a wrapper gets
// the C library's function and not itself. t_resolving is per thread: another thread's allocations
// still count during the lookup. The integer result lets each caller cast to its own function
// pointer type.
static uintptr_t next(const char* name) {
  t_resolving = 1;
  void* p = dlsym(RTLD_NEXT, name);
  t_resolving = 0;
  return (uintptr_t)p;
}
// Looks the real function up on the wrapper's first call and keeps it in a static of that wrapper.
// Threads that race here store the same address. __typeof__ lets a function pointer type be
// written as an ordinary macro argument, with the variable name after it.
#define REAL(type, name)           \
  static __typeof__(type) real_fn; \
  if (!real_fn) real_fn = (type)next(#name);

// Unset and empty both give 0, which the readers of these settings take as "off".
static long env_number(const char* name) {
  const char* v = getenv(name);
  return v && *v ? strtol(v, NULL, 10) : 0;
}

// The listed names are matched exactly; other text is read as a decimal number, so "13" gives 13.
// Unset or empty falls back to EIO.
static int errno_named(const char* v) {
  if (!v || !*v) return EIO;
  if (!strcmp(v, "EIO")) return EIO;
  if (!strcmp(v, "ENOSPC")) return ENOSPC;
  if (!strcmp(v, "EINTR")) return EINTR;
  if (!strcmp(v, "ENOMEM")) return ENOMEM;
  if (!strcmp(v, "EACCES")) return EACCES;
  return (int)strtol(v, NULL, 10);
}

// Called each time a number is handed out, before the call or allocation itself runs, so the total
// in the file already includes the one during which the process dies.
static void store_counts(void) {
  if (!g_counts) return;
  // Fixed width, so the file reads the same way at any moment.
  char line[64];
  // The line is 6 + 12 + 8 + 12 + 1 = 39 bytes. Even two 19-digit totals make only 53, so it fits
  // both this buffer and the 64-byte mapping.
  int n = snprintf(line, sizeof line, "calls %12ld allocs %12ld\n", __atomic_load_n(&g_calls, 0),
                   __atomic_load_n(&g_allocs, 0));
  // A plain copy into shared memory: no system call is made, and the kernel keeps the page for the
  // file even after SIGKILL. The closing NUL is not copied.
  if (n > 0) memcpy(g_counts, line, (size_t)n);
}

// Runs in the child after fork, on the child's private copy of the flag. The counts mapping stays
// shared across fork, so a child that went on counting would write its own totals over the
// parent's.
static void stop_in_child(void) { g_counting = 0; }

// Runs before main, after every library's own start-up: from here on, calls are the program's.
static void start_counting(void) {
  // The values of these two variables are used below through the pointers getenv gives, so the
  // names may be removed from the environment only after both files have been opened.
  const char* counts = getenv("ZEPHLO_FAULT_COUNTS");
  const char* log = getenv("ZEPHLO_FAULT_LOG");
  g_fail_call = env_number("ZEPHLO_FAULT_CALL");
  g_kill_call = env_number("ZEPHLO_FAULT_KILL");
  g_fail_alloc = env_number("ZEPHLO_FAULT_ALLOC");
  g_errno = errno_named(getenv("ZEPHLO_FAULT_ERRNO"));
  g_log_all = env_number("ZEPHLO_FAULT_LOG_ALL") != 0;
  g_fixed_time = env_number("ZEPHLO_FAULT_TIME");
  int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))next("open");
  real_write = (ssize_t(*)(int, const void*, size_t))next("write");
  real_syscall = (long (*)(long, ...))next("syscall");
  // Opened through the real function and kept for the life of the process. O_APPEND adds to what
  // earlier runs wrote, and O_CLOEXEC keeps the descriptor out of programs the process starts.
  if (log && *log) g_log_fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (counts && *counts) {
    int fd = real_open(counts, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The file must have its 64 bytes before the mapping is written: touching a mapped page that
    // lies wholly past the end of a file raises SIGBUS. If a step fails, g_counts stays NULL and
    // the run goes on without a counts file.
    if (fd >= 0 && ftruncate(fd, 64) == 0) {
      void* m = mmap(NULL, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (m != MAP_FAILED) g_counts = (char*)m;
    }
    // The mapping outlives the descriptor. This close and the ftruncate above go through the
    // wrappers in this library, but g_counting is still 0, so they take no numbers.
    if (fd >= 0) close(fd);
  }
  // Writes zeros at once, so a program that makes no numbered call still leaves a complete line.
  store_counts();
  // LD_PRELOAD is in the list so that a program started later does not load the injector at all;
  // the other names carry its settings.
  static const char* const kNames[] = {
      "LD_PRELOAD",           "ZEPHLO_FAULT_COUNTS", "ZEPHLO_FAULT_LOG",
      "ZEPHLO_FAULT_LOG_ALL", "ZEPHLO_FAULT_CALL",   "ZEPHLO_FAULT_KILL",
      "ZEPHLO_FAULT_ALLOC",   "ZEPHLO_FAULT_ERRNO",  "ZEPHLO_FAULT_TIME",
  };
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) unsetenv(kNames[i]);
  pthread_atfork(NULL, NULL, stop_in_child);
  // Last on purpose: everything above runs uncounted, and once a call can get a number,
  // real_write, real_syscall and the settings are already in place.
  g_counting = 1;
}

typedef int (*main_fn)(int, char**, char**);
static main_fn g_main;
// Takes the place of the program's main. The C library calls it after the start-up code of the
// loaded libraries, so their own calls are not numbered, and call 1 is the first one made from
// main onwards.
static int counted_main(int argc, char** argv, char** envp) {
  start_counting();
  return g_main(argc, argv, envp);
}

// The program's entry code calls this function to start main. The wrapper keeps the true main in
// g_main, hands counted_main to the real function instead, and passes the other arguments on
// unchanged.
VISIBLE int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void),
                              void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
  typedef int (*start_fn)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void),
                          void*);
  start_fn real = (start_fn)next("__libc_start_main");
  g_main = main;
  return real(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}

// ---- the log ----

typedef struct {
  // The text built so far; used leaves out the closing NUL. The buffer is a fixed array inside the
  // struct, so a line lives on the caller's stack and needs no allocation.
  char text[1024];
  size_t used;
} Line;

static void put(Line* l, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends formatted text and cuts what does not fit. vsnprintf returns the length it wanted, so
// used grows by that only if it fitted: with 1000 bytes used and 50 wanted, 24 remain, 23 are kept
// and used becomes 1023. Later puts then add nothing.
static void put(Line* l, const char* fmt, ...) {
  if (l->used >= sizeof l->text) return;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(l->text + l->used, sizeof l->text - l->used, fmt, ap);
  va_end(ap);
  if (n > 0)
    l->used += (size_t)n < sizeof l->text - l->used ? (size_t)n : sizeof l->text - l->used - 1;
}

// A path as a word: at most 300 bytes, anything but printable ASCII other than space as '?'.
static void put_path(Line* l, const char* key, const char* path) {
  // Room for 300 bytes and the NUL. Replacing spaces and control bytes keeps a log line on one
  // line and its fields separable by spaces: "my file" comes out as "my?file".
  char out[304];
  size_t i = 0;
  if (!path) path = "(null)";
  for (; path[i] && i < 300; ++i) {
    unsigned char c = (unsigned char)path[i];
    out[i] = c > ' ' && c < 0x7f ? (char)c : '?';
  }
  out[i] = '\0';
  // An empty key writes the bare word, which put_fd needs for the path between its angle brackets.
  if (*key) {
    put(l, " %s=%s", key, out);
  } else {
    put(l, "%s", out);
  }
}

static void put_fd(Line* l, const char* key, int fd) {
  // Without the full log only the injected fault's line is written, so the number alone does and
  // the /proc lookup on each call is spared.
  if (!g_log_all) {
    put(l, " %s=%d", key, fd);
    return;
  }
  char proc[64];
  char target[PATH_MAX];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  // AT_FDCWD is a negative marker and not an open descriptor, so it has no entry under /proc.
  if (fd == AT_FDCWD) {
    put(l, " %s=cwd", key);
    return;
  }
  // readlink is not wrapped here, so this lookup takes no number. It does not end its result with
  // a NUL, hence the byte kept free and the line below; on failure the path is empty and the field
  // reads "fd=N<>".
  ssize_t n = fd >= 0 ? readlink(proc, target, sizeof target - 1) : -1;
  target[n > 0 ? n : 0] = '\0';
  put(l, " %s=%d<", key, fd);
  put_path(l, "", target);
  put(l, ">");
}

static void emit(Line* l) {
  if (g_log_fd < 0) return;
  // Makes room for the newline in a full line: used 1023 goes back to 1022, the newline lands at
  // index 1022, and 1023 bytes are written. No NUL is needed, as the length is passed.
  if (l->used >= sizeof l->text - 1) l->used = sizeof l->text - 2;
  l->text[l->used++] = '\n';
  // The log write may change errno, which leave and the wrappers still have to hand to the program
  // as the real call left it.
  int saved = errno;
  real_write(g_log_fd, l->text, l->used);
  errno = saved;
}

// ---- numbering, failing, killing ----

enum { GO = 0, FAIL = 1 };

// One per wrapped call, on the wrapper's stack, so threads share only the counters. n is the
// call's number, or 0 if it is not counted; decide and leave do nothing on 0.
typedef struct {
  long n;
  Line line;
} Call;

// Numbers the call; kills the process before it, or says whether to fail it.
static int enter(Call* c, const char* name, int eintr) {
  c->n = 0;
  c->line.used = 0;
  if (!g_counting) return GO;
  // The atomic add gives each thread its own number, so a fault set for one number hits one call
  // only.
  c->n = __atomic_add_fetch(&g_calls, 1, __ATOMIC_SEQ_CST);
  store_counts();
  put(&c->line, "%ld %s%s", c->n, name, eintr ? " eintr" : "");
  return GO;
}

// Runs once the arguments are in the line, so that the line of an injected fault shows them.
static int decide(Call* c, int eintr) {
  if (!c->n) return GO;
  // The line goes out before the signal, since nothing of the process runs after it. SIGKILL
  // cannot be caught, so no exit handlers run and no stdio buffers are flushed.
  if (c->n == g_kill_call) {
    put(&c->line, " KILL");
    emit(&c->line);
    real_syscall(SYS_kill, (long)getpid(), (long)SIGKILL);
  }
  // A call that cannot be interrupted keeps its number but runs normally when EINTR was asked for.
  // If call 7 is an fsync, EINTR for 7 injects nothing, and the fault does not move on to call 8.
  if (c->n == g_fail_call && (g_errno != EINTR || eintr)) {
    put(&c->line, " = FAULT %d", g_errno);
    emit(&c->line);
    errno = g_errno;
    return FAIL;
  }
  return GO;
}

// Must run while errno is still the real call's, as the line records it. A negative result is
// written as -1 with errno.
static void leave(Call* c, long result) {
  if (!c->n || !g_log_all) return;
  if (result < 0) {
    put(&c->line, " = -1 errno %d", errno);
  } else {
    put(&c->line, " = %ld", result);
  }
  emit(&c->line);
}

// Declares c in the wrapper's own scope; the argument lines, DECIDE and END all rely on that name.
#define BEGIN(name, eintr) \
  Call c;                  \
  enter(&c, name, eintr);
// Returns from the wrapper itself, before the real call is made. The second argument is the
// wrapper's own failure value, -1 or NULL.
#define DECIDE(eintr, failed) \
  if (decide(&c, eintr) == FAIL) return failed;
// Returns from the wrapper with errno as the real call left it. The number to log is separate from
// the value to return, since a FILE* or DIR* is logged as its descriptor.
#define END(result, r)    \
  {                       \
    int saved_ = errno;   \
    leave(&c, (long)(r)); \
    errno = saved_;       \
    return result;        \
  }

// ---- opening ----

static int wants_mode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// The mode is read only if the flags call for one, as otherwise the caller passed no such
// argument. O_TMPFILE spans several bits, O_DIRECTORY among them, so wants_mode compares all of
// them: O_DIRECTORY alone does not count as O_TMPFILE.
#define OPEN_AT(fname, realname)                                   \
  VISIBLE int fname(int dirfd, const char* path, int flags, ...) { \
    mode_t mode = 0;                                               \
    if (wants_mode(flags)) {                                       \
      va_list ap;                                                  \
      va_start(ap, flags);                                         \
      mode = va_arg(ap, mode_t);                                   \
      va_end(ap);                                                  \
    }                                                              \
    REAL(int (*)(int, const char*, int, ...), realname);           \
    BEGIN(#fname, 1);                                              \
    put_fd(&c.line, "dir", dirfd);                                 \
    put_path(&c.line, "path", path);                               \
    put(&c.line, " flags=0x%x", flags);                            \
    DECIDE(1, -1);                                                 \
    int r = real_fn(dirfd, path, flags, mode);                     \
    END(r, r);                                                     \
  }
OPEN_AT(openat, openat)
OPEN_AT(openat64, openat64)

#define OPEN(fname, realname)                           \
  VISIBLE int fname(const char* path, int flags, ...) { \
    mode_t mode = 0;                                    \
    if (wants_mode(flags)) {                            \
      va_list ap;                                       \
      va_start(ap, flags);                              \
      mode = va_arg(ap, mode_t);                        \
      va_end(ap);                                       \
    }                                                   \
    REAL(int (*)(const char*, int, ...), realname);     \
    BEGIN(#fname, 1);                                   \
    put_path(&c.line, "path", path);                    \
    put(&c.line, " flags=0x%x", flags);                 \
    DECIDE(1, -1);                                      \
    int r = real_fn(path, flags, mode);                 \
    END(r, r);                                          \
  }
OPEN(open, open)
OPEN(open64, open64)

VISIBLE int __open_2(const char* path, int flags) { return open(path, flags); }
// Programs built with _FORTIFY_SOURCE may call these names in place of open and openat. Forwarding
// to the wrappers gives such a call one number, under the plain name.
VISIBLE int __open64_2(const char* path, int flags) { return open64(path, flags); }
VISIBLE int __openat_2(int dirfd, const char* path, int flags) {
  return openat(dirfd, path, flags);
}
VISIBLE int __openat64_2(int dirfd, const char* path, int flags) {
  return openat64(dirfd, path, flags);
}
// Numbered and logged as an open with these flags, which is what creat is defined to do.
VISIBLE int creat(const char* path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// An injected failure returns NULL before any file is opened or created. The log shows the
// stream's descriptor as the result, or -1 if the real call gave NULL.
#define FOPEN(fname)                                       \
  VISIBLE FILE* fname(const char* path, const char* how) { \
    REAL(FILE* (*)(const char*, const char*), fname);      \
    BEGIN(#fname, 1);                                      \
    put_path(&c.line, "path", path);                       \
    put_path(&c.line, "mode", how);                        \
    DECIDE(1, NULL);                                       \
    FILE* r = real_fn(path, how);                          \
    END(r, r ? fileno(r) : -1);                            \
  }
FOPEN(fopen)
FOPEN(fopen64)

// openat2 has no wrapper in this C library: the platform calls it through syscall().
VISIBLE long syscall(long number, ...) {
  va_list ap;
  va_start(ap, number);
  // Six is the most arguments a Linux system call takes. All six slots are read and passed on
  // whatever the number, and the kernel ignores those the call does not use.
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
  va_end(ap);
  // A library's start-up code may come here before main, when start_counting has not yet resolved
  // the function.
  if (!real_syscall) real_syscall = (long (*)(long, ...))next("syscall");
#ifdef SYS_openat2
  // Only openat2 is numbered; every other system call made this way passes through without a count
  // or a log line.
  if (number == SYS_openat2) {
    BEGIN("openat2", 1);
    put_fd(&c.line, "dir", (int)a[0]);
    put_path(&c.line, "path", (const char*)a[1]);
    DECIDE(1, -1);
    long r = real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    END(r, r);
  }
#endif
  return real_syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// ---- reading and writing ----

#define RW(fname, bufq, eintr)                              \
  VISIBLE ssize_t fname(int fd, bufq void* buf, size_t n) { \
    REAL(ssize_t (*)(int, bufq void*, size_t), fname);      \
    BEGIN(#fname, eintr);                                   \
    put_fd(&c.line, "fd", fd);                              \
    put(&c.line, " size=%zu", n);                           \
    DECIDE(eintr, -1);                                      \
    ssize_t r = real_fn(fd, buf, n);                        \
    END(r, r);                                              \
  }
// The middle argument is the buffer's qualifier: empty for read, which fills the buffer, and const
// for write. The last one marks both as calls that may be given EINTR.
RW(read, , 1)
RW(write, const, 1)

#define PRW(fname, bufq)                                              \
  VISIBLE ssize_t fname(int fd, bufq void* buf, size_t n, off_t at) { \
    REAL(ssize_t (*)(int, bufq void*, size_t, off_t), fname);         \
    BEGIN(#fname, 1);                                                 \
    put_fd(&c.line, "fd", fd);                                        \
    put(&c.line, " size=%zu at=%lld", n, (long long)at);              \
    DECIDE(1, -1);                                                    \
    ssize_t r = real_fn(fd, buf, n, at);                              \
    END(r, r);                                                        \
  }
PRW(pread, )
PRW(pread64, )
PRW(pwrite, const)
PRW(pwrite64, const)

VISIBLE ssize_t __read_chk(int fd, void* buf, size_t n, size_t buflen) {
  (void)buflen;
  // Fortified builds may call the _chk names. Going through the wrappers numbers each call once
  // and logs it as read, pread or pread64.
  return read(fd, buf, n);
}
VISIBLE ssize_t __pread_chk(int fd, void* buf, size_t n, off_t at, size_t buflen) {
  (void)buflen;
  return pread(fd, buf, n, at);
}
VISIBLE ssize_t __pread64_chk(int fd, void* buf, size_t n, off_t at, size_t buflen) {
  (void)buflen;
  return pread64(fd, buf, n, at);
}

// The whole vector is one call and takes one number, however many pieces it has. The logged size
// is their sum: pieces of 10 and 20 bytes give size=30.
VISIBLE ssize_t writev(int fd, const struct iovec* iov, int count) {
  REAL(ssize_t(*)(int, const struct iovec*, int), writev);
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  BEGIN("writev", 1);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " size=%zu", total);
  DECIDE(1, -1);
  ssize_t r = real_fn(fd, iov, count);
  END(r, r);
}

VISIBLE off_t lseek(int fd, off_t at, int whence) {
  REAL(off_t(*)(int, off_t, int), lseek);
  BEGIN("lseek", 0);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " at=%lld whence=%d", (long long)at, whence);
  DECIDE(0, -1);
  off_t r = real_fn(fd, at, whence);
  END(r, r);
}
// Forwards to lseek, so it is logged under that name. This relies on off_t being as wide as the
// 64-bit type, as it is on 64-bit Linux.
VISIBLE off_t lseek64(int fd, off_t at, int whence) { return lseek(fd, at, whence); }

#define FD_CALL(fname, eintr)  \
  VISIBLE int fname(int fd) {  \
    REAL(int (*)(int), fname); \
    BEGIN(#fname, eintr);      \
    put_fd(&c.line, "fd", fd); \
    DECIDE(eintr, -1);         \
    int r = real_fn(fd);       \
    END(r, r);                 \
  }
// These two are not marked as interruptible, so a run that asks for EINTR leaves them working; EIO
// or ENOSPC is injected as usual.
FD_CALL(fsync, 0)
FD_CALL(fdatasync, 0)

VISIBLE int close(int fd) {
  REAL(int (*)(int), close);
  BEGIN("close", 0);
  // The descriptor's path has to be looked up before the close, because its /proc entry is gone
  // afterwards.
  put_fd(&c.line, "fd", fd);
  // Since decide comes after this, a kill set for this number takes effect with the descriptor
  // already closed.
  int r = real_fn(fd);
  // Made first: the descriptor is gone whatever close says.
  if (decide(&c, 0) == FAIL) return -1;
  END(r, r);
}

VISIBLE int ftruncate(int fd, off_t size) {
  REAL(int (*)(int, off_t), ftruncate);
  BEGIN("ftruncate", 0);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " size=%lld", (long long)size);
  DECIDE(0, -1);
  int r = real_fn(fd, size);
  END(r, r);
}
VISIBLE int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

// ---- names in directories ----

VISIBLE int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  // Both directories and both names go into the line, so a log shows where a file came from and
  // where it went. The flags are passed on but not logged.
  REAL(int (*)(int, const char*, int, const char*, unsigned), renameat2);
  BEGIN("renameat2", 0);
  put_fd(&c.line, "fromdir", from_dir);
  put_path(&c.line, "from", from);
  put_fd(&c.line, "todir", to_dir);
  put_path(&c.line, "to", to);
  DECIDE(0, -1);
  int r = real_fn(from_dir, from, to_dir, to, flags);
  END(r, r);
}

VISIBLE int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  REAL(int (*)(int, const char*, int, const char*), renameat);
  BEGIN("renameat", 0);
  put_fd(&c.line, "fromdir", from_dir);
  put_path(&c.line, "from", from);
  put_fd(&c.line, "todir", to_dir);
  put_path(&c.line, "to", to);
  DECIDE(0, -1);
  int r = real_fn(from_dir, from, to_dir, to);
  END(r, r);
}

// rename, renameat and renameat2 are wrapped separately, each under its own name, so the log shows
// which one the program called.
VISIBLE int rename(const char* from, const char* to) {
  REAL(int (*)(const char*, const char*), rename);
  BEGIN("rename", 0);
  put_path(&c.line, "from", from);
  put_path(&c.line, "to", to);
  DECIDE(0, -1);
  int r = real_fn(from, to);
  END(r, r);
}

VISIBLE int unlinkat(int dirfd, const char* path, int flags) {
  REAL(int (*)(int, const char*, int), unlinkat);
  BEGIN("unlinkat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  put(&c.line, " flags=0x%x", flags);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, flags);
  END(r, r);
}

// For calls that take nothing but a path. An injected failure leaves the name in place, as the
// real function is never reached.
#define PATH_CALL(fname)                \
  VISIBLE int fname(const char* path) { \
    REAL(int (*)(const char*), fname);  \
    BEGIN(#fname, 0);                   \
    put_path(&c.line, "path", path);    \
    DECIDE(0, -1);                      \
    int r = real_fn(path);              \
    END(r, r);                          \
  }
PATH_CALL(unlink)
PATH_CALL(rmdir)

VISIBLE int mkdirat(int dirfd, const char* path, mode_t mode) {
  REAL(int (*)(int, const char*, mode_t), mkdirat);
  BEGIN("mkdirat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, mode);
  END(r, r);
}

VISIBLE int mkdir(const char* path, mode_t mode) {
  REAL(int (*)(const char*, mode_t), mkdir);
  BEGIN("mkdir", 0);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(path, mode);
  END(r, r);
}

// Only the new link's place is logged; the target is passed on but does not appear in the line.
VISIBLE int symlinkat(const char* target, int dirfd, const char* path) {
  REAL(int (*)(const char*, int, const char*), symlinkat);
  BEGIN("symlinkat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(target, dirfd, path);
  END(r, r);
}

VISIBLE int symlink(const char* target, const char* path) {
  REAL(int (*)(const char*, const char*), symlink);
  BEGIN("symlink", 0);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(target, path);
  END(r, r);
}

VISIBLE int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  REAL(int (*)(int, const char*, int, const char*, int), linkat);
  BEGIN("linkat", 0);
  put_fd(&c.line, "fromdir", from_dir);
  put_path(&c.line, "from", from);
  put_fd(&c.line, "todir", to_dir);
  put_path(&c.line, "to", to);
  DECIDE(0, -1);
  int r = real_fn(from_dir, from, to_dir, to, flags);
  END(r, r);
}

// ---- owners, modes and times ----

VISIBLE int fchmod(int fd, mode_t mode) {
  REAL(int (*)(int, mode_t), fchmod);
  BEGIN("fchmod", 0);
  put_fd(&c.line, "fd", fd);
  // Octal without a leading zero: a mode of 0644 is logged as mode=644.
  put(&c.line, " mode=%o", (unsigned)mode);
  DECIDE(0, -1);
  int r = real_fn(fd, mode);
  END(r, r);
}

VISIBLE int fchmodat(int dirfd, const char* path, mode_t mode, int flags) {
  REAL(int (*)(int, const char*, mode_t, int), fchmodat);
  BEGIN("fchmodat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, mode, flags);
  END(r, r);
}

VISIBLE int chmod(const char* path, mode_t mode) {
  REAL(int (*)(const char*, mode_t), chmod);
  BEGIN("chmod", 0);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(path, mode);
  END(r, r);
}

VISIBLE int fchown(int fd, uid_t uid, gid_t gid) {
  REAL(int (*)(int, uid_t, gid_t), fchown);
  BEGIN("fchown", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, -1);
  int r = real_fn(fd, uid, gid);
  END(r, r);
}

VISIBLE int fchownat(int dirfd, const char* path, uid_t uid, gid_t gid, int flags) {
  REAL(int (*)(int, const char*, uid_t, gid_t, int), fchownat);
  BEGIN("fchownat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, uid, gid, flags);
  END(r, r);
}

// times may be NULL, which means the current time; it goes through untouched and is not logged.
VISIBLE int futimens(int fd, const struct timespec times[2]) {
  REAL(int (*)(int, const struct timespec*), futimens);
  BEGIN("futimens", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, -1);
  int r = real_fn(fd, times);
  END(r, r);
}

VISIBLE int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) {
  REAL(int (*)(int, const char*, const struct timespec*, int), utimensat);
  BEGIN("utimensat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, times, flags);
  END(r, r);
}

// ---- locks ----

VISIBLE int flock(int fd, int op) {
  REAL(int (*)(int, int), flock);
  // Only a flock that may wait can be interrupted. LOCK_EX (2) is open to EINTR; LOCK_EX | LOCK_NB
  // (6) returns at once and is not.
  const int eintr = !(op & LOCK_NB);
  BEGIN("flock", eintr);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " op=%d", op);
  DECIDE(eintr, -1);
  int r = real_fn(fd, op);
  END(r, r);
}

// Picks the fcntl commands that set or test a record lock. The rest, such as F_DUPFD or F_GETFL,
// are passed on unnumbered, so they do not shift the numbers of later calls.
static int is_lock_command(int cmd) {
  return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK ||
         cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK;
}

// The third argument may be an int, a pointer or absent, depending on the command. It is read as a
// pointer-wide value and handed on in the same form, which suits each case under the 64-bit Linux
// calling convention. Only the two commands that wait for a lock can be given EINTR.
#define FCNTL(fname)                                          \
  VISIBLE int fname(int fd, int cmd, ...) {                   \
    va_list ap;                                               \
    va_start(ap, cmd);                                        \
    void* arg = va_arg(ap, void*);                            \
    va_end(ap);                                               \
    REAL(int (*)(int, int, ...), fname);                      \
    if (!is_lock_command(cmd)) return real_fn(fd, cmd, arg);  \
    const int eintr = cmd == F_SETLKW || cmd == F_OFD_SETLKW; \
    BEGIN(#fname, eintr);                                     \
    put_fd(&c.line, "fd", fd);                                \
    put(&c.line, " cmd=%d", cmd);                             \
    DECIDE(eintr, -1);                                        \
    int r = real_fn(fd, cmd, arg);                            \
    END(r, r);                                                \
  }
FCNTL(fcntl)
FCNTL(fcntl64)

// ---- what a file is ----

VISIBLE int fstat(int fd, struct stat* st) {
  REAL(int (*)(int, struct stat*), fstat);
  BEGIN("fstat", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, -1);
  int r = real_fn(fd, st);
  END(r, r);
}
// The cast relies on struct stat and struct stat64 having the same layout, as on 64-bit Linux.
// fstatat64, stat64 and lstat64 below depend on it too. Each is logged under the name without the
// 64.
VISIBLE int fstat64(int fd, struct stat64* st) { return fstat(fd, (struct stat*)st); }

VISIBLE int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  REAL(int (*)(int, const char*, struct stat*, int), fstatat);
  BEGIN("fstatat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, st, flags);
  END(r, r);
}
VISIBLE int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  return fstatat(dirfd, path, (struct stat*)st, flags);
}

// On an injected failure the caller's struct stat is left unwritten.
#define STAT(fname)                                      \
  VISIBLE int fname(const char* path, struct stat* st) { \
    REAL(int (*)(const char*, struct stat*), fname);     \
    BEGIN(#fname, 0);                                    \
    put_path(&c.line, "path", path);                     \
    DECIDE(0, -1);                                       \
    int r = real_fn(path, st);                           \
    END(r, r);                                           \
  }
STAT(stat)
STAT(lstat)
VISIBLE int stat64(const char* path, struct stat64* st) { return stat(path, (struct stat*)st); }
VISIBLE int lstat64(const char* path, struct stat64* st) { return lstat(path, (struct stat*)st); }

VISIBLE int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* st) {
  REAL(int (*)(int, const char*, int, unsigned, struct statx*), statx);
  BEGIN("statx", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, flags, mask, st);
  END(r, r);
}

VISIBLE int faccessat(int dirfd, const char* path, int how, int flags) {
  REAL(int (*)(int, const char*, int, int), faccessat);
  BEGIN("faccessat", 0);
  put_fd(&c.line, "dir", dirfd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(dirfd, path, how, flags);
  END(r, r);
}

VISIBLE int access(const char* path, int how) {
  REAL(int (*)(const char*, int), access);
  BEGIN("access", 0);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(path, how);
  END(r, r);
}

// ---- listing directories ----

VISIBLE ssize_t getdents64(int fd, void* buf, size_t n) {
  REAL(ssize_t(*)(int, void*, size_t), getdents64);
  BEGIN("getdents64", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, -1);
  ssize_t r = real_fn(fd, buf, n);
  END(r, r);
}

VISIBLE DIR* opendir(const char* path) {
  REAL(DIR * (*)(const char*), opendir);
  BEGIN("opendir", 0);
  put_path(&c.line, "path", path);
  DECIDE(0, NULL);
  DIR* r = real_fn(path);
  // The stream is logged by its descriptor, so later readdir lines with the same fd can be matched
  // to it.
  END(r, r ? dirfd(r) : -1);
}

// On an injected failure the real function is not reached, so the descriptor stays open and still
// belongs to the caller. On success the stream takes it over.
VISIBLE DIR* fdopendir(int fd) {
  REAL(DIR * (*)(int), fdopendir);
  BEGIN("fdopendir", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, NULL);
  DIR* r = real_fn(fd);
  END(r, r ? fd : -1);
}

// The logged result is 1 for an entry and 0 for none. NULL means both end and error, and a caller
// tells them apart by errno, so an injected failure sets errno along with NULL, and END restores
// it after logging.
#define READDIR(fname, entry)             \
  VISIBLE struct entry* fname(DIR* d) {   \
    REAL(struct entry* (*)(DIR*), fname); \
    BEGIN(#fname, 0);                     \
    put_fd(&c.line, "fd", dirfd(d));      \
    DECIDE(0, NULL);                      \
    struct entry* r = real_fn(d);         \
    END(r, r ? 1 : 0);                    \
  }
READDIR(readdir, dirent)
READDIR(readdir64, dirent64)

VISIBLE int closedir(DIR* d) {
  REAL(int (*)(DIR*), closedir);
  BEGIN("closedir", 0);
  // Made before the fault, as with close: the stream is freed even when -1 is reported, so d must
  // not be touched after this line.
  int r = real_fn(d);
  if (decide(&c, 0) == FAIL) return -1;
  END(r, r);
}

// ---- sockets ----

VISIBLE int socket(int domain, int type, int protocol) {
  REAL(int (*)(int, int, int), socket);
  BEGIN("socket", 0);
  // The type is in hex because flags may be joined to it: SOCK_STREAM with SOCK_CLOEXEC shows as
  // 0x80001.
  put(&c.line, " domain=%d type=0x%x", domain, type);
  DECIDE(0, -1);
  int r = real_fn(domain, type, protocol);
  END(r, r);
}

// Adds the path of a Unix socket; other families, a NULL address and one with no bytes after the
// family add nothing to the line.
static void put_address(Line* l, const struct sockaddr* a, socklen_t len) {
  if (a && a->sa_family == AF_UNIX && len > sizeof(sa_family_t)) {
    char path[110];
    size_t n = len - sizeof(sa_family_t);
    // The length comes from the caller and the path in it need not end with a NUL, so the copy is
    // capped at 109 bytes and ended here. A full 108-byte path gives n = 108 and fits whole.
    if (n >= sizeof path) n = sizeof path - 1;
    memcpy(path, a->sa_data, n);
    path[n] = '\0';
    // An abstract name begins with a NUL byte and would print as an empty string, so a fixed word
    // stands for it.
    put_path(l, "to", path[0] ? path : "(abstract)");
  }
}

// The address is logged as "to" for bind as well as for connect. Only connect is marked as
// interruptible, by the argument below.
#define ADDRESS_CALL(fname, eintr)                                     \
  VISIBLE int fname(int fd, const struct sockaddr* a, socklen_t len) { \
    REAL(int (*)(int, const struct sockaddr*, socklen_t), fname);      \
    BEGIN(#fname, eintr);                                              \
    put_fd(&c.line, "fd", fd);                                         \
    put_address(&c.line, a, len);                                      \
    DECIDE(eintr, -1);                                                 \
    int r = real_fn(fd, a, len);                                       \
    END(r, r);                                                         \
  }
ADDRESS_CALL(bind, 0)
ADDRESS_CALL(connect, 1)

VISIBLE ssize_t sendto(int fd, const void* buf, size_t n, int flags, const struct sockaddr* a,
                       socklen_t len) {
  REAL(ssize_t(*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t), sendto);
  BEGIN("sendto", 1);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " size=%zu", n);
  put_address(&c.line, a, len);
  DECIDE(1, -1);
  ssize_t r = real_fn(fd, buf, n, flags, a, len);
  END(r, r);
}

VISIBLE ssize_t send(int fd, const void* buf, size_t n, int flags) {
  REAL(ssize_t(*)(int, const void*, size_t, int), send);
  BEGIN("send", 1);
  put_fd(&c.line, "fd", fd);
  put(&c.line, " size=%zu", n);
  DECIDE(1, -1);
  ssize_t r = real_fn(fd, buf, n, flags);
  END(r, r);
}

VISIBLE ssize_t sendmsg(int fd, const struct msghdr* m, int flags) {
  REAL(ssize_t(*)(int, const struct msghdr*, int), sendmsg);
  BEGIN("sendmsg", 1);
  put_fd(&c.line, "fd", fd);
  // The address is optional in a message: on a connected socket msg_name may be NULL, and
  // put_address then adds nothing. The size of the data is not logged for this call.
  if (m) put_address(&c.line, (const struct sockaddr*)m->msg_name, m->msg_namelen);
  DECIDE(1, -1);
  ssize_t r = real_fn(fd, m, flags);
  END(r, r);
}

// ---- inotify ----

VISIBLE int inotify_init(void) {
  REAL(int (*)(void), inotify_init);
  BEGIN("inotify_init", 0);
  DECIDE(0, -1);
  int r = real_fn();
  END(r, r);
}

VISIBLE int inotify_init1(int flags) {
  REAL(int (*)(int), inotify_init1);
  BEGIN("inotify_init1", 0);
  DECIDE(0, -1);
  int r = real_fn(flags);
  END(r, r);
}

// The path is logged but the mask is not. An injected failure leaves the inotify descriptor open
// and without the new watch.
VISIBLE int inotify_add_watch(int fd, const char* path, uint32_t mask) {
  REAL(int (*)(int, const char*, uint32_t), inotify_add_watch);
  BEGIN("inotify_add_watch", 0);
  put_fd(&c.line, "fd", fd);
  put_path(&c.line, "path", path);
  DECIDE(0, -1);
  int r = real_fn(fd, path, mask);
  END(r, r);
}

VISIBLE int inotify_rm_watch(int fd, int wd) {
  REAL(int (*)(int, int), inotify_rm_watch);
  BEGIN("inotify_rm_watch", 0);
  put_fd(&c.line, "fd", fd);
  DECIDE(0, -1);
  int r = real_fn(fd, wd);
  END(r, r);
}

// ---- the date ----

VISIBLE time_t time(time_t* out) {
  REAL(time_t(*)(time_t*), time);
  // A fixed time of 0 means none was set, and the real clock is read. The real function gets NULL
  // so that *out is written in one place, with the same value that is returned. time takes no
  // number and cannot be failed.
  const time_t now = g_fixed_time ? (time_t)g_fixed_time : real_fn(NULL);
  if (out) *out = now;
  return now;
}

// ---- allocations ----

// Whether this allocation is the one to fail. Nothing here allocates.
static int fail_allocation(void) {
  // Allocations made before main, in a forked child, or inside a dlsym lookup take no number, so
  // the count holds only the program's own. t_resolving uses the initial-exec model, so reading it
  // here needs no lazy set-up of thread storage, which could allocate.
  if (!g_counting || t_resolving) return 0;
  // A separate series from the calls: allocation 5 and call 5 are unrelated, and the kill setting
  // applies to calls only.
  long n = __atomic_add_fetch(&g_allocs, 1, __ATOMIC_SEQ_CST);
  store_counts();
  if (n != g_fail_alloc) return 0;
  // The line is on the stack, so logging cannot come back into malloc. Only the failed allocation
  // is logged, even with the full log on.
  Line l = {.used = 0};
  put(&l, "alloc %ld = FAULT %d", n, ENOMEM);
  emit(&l);
  return 1;
}

VISIBLE void* malloc(size_t n) {
  if (fail_allocation()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(n);
}

// Blocks come from the __libc_ allocators above, so they must go back through the matching free.
// Frees are not counted.
VISIBLE void free(void* p) { __libc_free(p); }

VISIBLE void* calloc(size_t count, size_t n) {
  if (fail_allocation()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, n);
}

VISIBLE void* realloc(void* p, size_t n) {
  // A size of 0 is left out because the C library then frees a non-NULL block and returns NULL,
  // which is no failure. In an injected failure p is neither freed nor moved, as callers of
  // realloc expect.
  if (n != 0 && fail_allocation()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(p, n);
}

VISIBLE void* reallocarray(void* p, size_t count, size_t n) {
  size_t total;
  // The product is checked before use: 2^33 items of 2^33 bytes would wrap round to 0. Such a
  // request fails without taking a number; otherwise realloc counts it, so it is not counted
  // twice.
  if (__builtin_mul_overflow(count, n, &total)) {
    errno = ENOMEM;
    return NULL;
  }
  return realloc(p, total);
}

// The other aligned allocators below all come through here, so each request takes one number.
VISIBLE void* memalign(size_t alignment, size_t n) {
  if (fail_allocation()) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, n);
}

VISIBLE void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }

VISIBLE int posix_memalign(void** out, size_t alignment, size_t n) {
  // Rejects an alignment below the size of a pointer or not a power of two: 24 & 23 is 16, so 24
  // is refused, while 32 & 31 is 0. A refused request takes no number.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, n);
  // This function reports its error as the return value, and *out is left as it was on failure.
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

VISIBLE void* valloc(size_t n) { return memalign((size_t)sysconf(_SC_PAGESIZE), n); }

VISIBLE void* pvalloc(size_t n) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  // Rounds the size up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 * 4096 =
  // 8192, 4096 stays as it is, and 0 stays 0.
  return memalign(page, (n + page - 1) / page * page);
}
