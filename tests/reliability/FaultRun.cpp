/*
 * Starts the host program as a child process with a preloaded injector, and turns what the child
 * leaves behind into a HostRun. The fault goes in through environment variables; the results come
 * back through four files in the scratch directory: counts, log, out and err. parseCallLog then
 * splits a full log into numbered calls, from which a caller can pick the next fault's number.
 */
#include "tests/reliability/FaultRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/FileBytes.h"

extern char** environ;

namespace zephlo::test {
namespace {

std::string errnoName(int e) {
  switch (e) {
    case EIO:
      return "EIO";
    case ENOSPC:
      return "ENOSPC";
    case EINTR:
      return "EINTR";
    default:
      return "errno " + std::to_string(e);
  }
}

#if defined(ZEPHLO_FAULT_INJECTOR)
// Close-on-exec keeps these descriptors out of the child, which gets only the copies dup2 makes on
// 1 and 2.
int scratchFile(const std::filesystem::path& dir, const char* name) {
  return ::open((dir / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// The child wrote through a duplicate sharing this file offset, so it stands at the end of the
// output until the seek. Takes ownership of fd and closes it.
std::string drain(int fd) {
  std::string out;
  char chunk[8192];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}
#endif

}  // namespace

std::string Fault::describe() const {
  switch (kind) {
    case None:
      return "no fault";
    case FailCall:
      return errnoName(error) + " at call " + std::to_string(at);
    case KillBefore:
      return "SIGKILL before call " + std::to_string(at);
    case FailAllocation:
      return "allocation " + std::to_string(at) + " failing";
  }
  return "?";
}

bool haveInjector() {
#if defined(ZEPHLO_FAULT_INJECTOR)
  return true;
#else
  return false;
#endif
}

// The scratch directory must exist and serve one run at a time, since the file names in it are
// fixed.
HostRun runHost(const std::vector<std::string>& args, const HostOptions& options) {
#if defined(ZEPHLO_FAULT_INJECTOR)
  const std::filesystem::path& dir = options.scratch;
  const auto counts = dir / "counts";
  const auto log = dir / "log";
  // A child killed before it reports must not be credited with the previous run's numbers.
  std::filesystem::remove(counts);
  std::filesystem::remove(log);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // Inherited settings are dropped, so a fault variable set for the test process cannot reach
    // the host and no name appears twice.
    if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0 || std::strncmp(*e, "ZEPHLO_FAULT_", 13) == 0 ||
        std::strncmp(*e, "TZ=", 3) == 0 || std::strncmp(*e, "ZEPHLO_ROOT=", 12) == 0) {
      continue;
    }
    env.emplace_back(*e);
  }
  env.push_back(std::string("LD_PRELOAD=") + ZEPHLO_FAULT_INJECTOR);
  env.push_back("TZ=UTC");
  env.push_back("ZEPHLO_FAULT_TIME=" + std::to_string(kFixedTime));
  env.push_back("ZEPHLO_FAULT_COUNTS=" + counts.string());
  env.push_back("ZEPHLO_FAULT_LOG=" + log.string());
  if (options.logAll) env.push_back("ZEPHLO_FAULT_LOG_ALL=1");
  const Fault& f = options.fault;
  switch (f.kind) {
    case Fault::None:
      break;
    case Fault::FailCall:
      // A fault of EIO at call 12 becomes ZEPHLO_FAULT_CALL=12 and ZEPHLO_FAULT_ERRNO=5 on Linux.
      env.push_back("ZEPHLO_FAULT_CALL=" + std::to_string(f.at));
      env.push_back("ZEPHLO_FAULT_ERRNO=" + std::to_string(f.error));
      break;
    case Fault::KillBefore:
      env.push_back("ZEPHLO_FAULT_KILL=" + std::to_string(f.at));
      break;
    case Fault::FailAllocation:
      env.push_back("ZEPHLO_FAULT_ALLOC=" + std::to_string(f.at));
      break;
  }
  std::vector<char*> envp;
  // These pointers go into the strings of env, which must not grow or change from here until the
  // spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv{ZEPHLO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  // With files instead of pipes, the child cannot block on a full pipe while the parent waits for
  // it to end before reading.
  const int outFd = scratchFile(dir, "out");
  const int errFd = scratchFile(dir, "err");
  if (outFd < 0 || errFd < 0) throw std::runtime_error("cannot make the run's output files");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, ZEPHLO_BINARY, &actions, nullptr, cargv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start zephlo");

  HostRun run;
  // The bound only turns a hang into a report: a pidfd becomes readable when the child ends.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do {
      // Milliseconds: a bound of 120 seconds gives 120000. An interrupted poll starts again with
      // the whole bound.
      n = ::poll(&p, 1, static_cast<int>(options.bound.count() * 1000));
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
      run.hung = true;
      ::kill(pid, SIGKILL);
    }
    ::close(pidfd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 gives 3; death by SIGKILL gives -9. A hung run is also -9, so only the hung flag
  // tells it from an injected kill.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.out = drain(outFd);
  run.err = drain(errFd);
  std::istringstream c(bytesOf(counts));
  std::string word;
  // Reads name and number pairs in either order: "calls 57 allocs 900" sets both, and unknown
  // words are passed over.
  while (c >> word) {
    if (word == "calls") c >> run.calls;
    if (word == "allocs") c >> run.allocations;
  }
  run.log = bytesOf(log);
  return run;
#else
  (void)args;
  (void)options;
  throw std::runtime_error("no fault injector in this build");
#endif
}

std::vector<LoggedCall> parseCallLog(const std::string& log) {
  std::vector<LoggedCall> calls;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    LoggedCall call;
    // Lines that do not begin with a positive number and a name are skipped; the rest keep their
    // order.
    if (!(words >> call.number >> call.name) || call.number <= 0) continue;
    std::string next;
    // Only the third word counts: "12 read eintr" is interruptible, while "12 read" is not.
    call.interruptible = (words >> next) && next == "eintr";
    call.line = line;
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace zephlo::test
