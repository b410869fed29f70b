#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace zephlo::test {
namespace {

// Points the child's descriptor 1 where `out` says, unless it is Read. Returns a descriptor for
// the parent to close once the child has started, or -1.
int redirectStdout(posix_spawn_file_actions_t& actions, Stdout out) {
  if (out == Stdout::Closed) posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  if (out == Stdout::Full) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
  }
  if (out != Stdout::BrokenPipe) return -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  ::close(fds[0]);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  return fds[1];
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args)
    : ChildProcess(ZEPHLO_TEST_CHILD, args) {}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           bool mergeStderr, Stdout out) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int brokenPipe = redirectStdout(actions, out);
  if (out == Stdout::Read) posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (mergeStderr) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // argv must be complete by now: growing it later could move the strings these pointers lead to.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends, since readLine would never see the end of output while it
  // held one itself.
  if (brokenPipe >= 0) ::close(brokenPipe);
  ::close(fds[1]);
  out_ = fds[0];
  if (rc != 0) throw std::runtime_error("cannot start the test child");
}

ChildProcess::~ChildProcess() {
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child, which would otherwise remain as a zombie.
    wait();
  }
  if (out_ >= 0) ::close(out_);
}

// Lines already buffered are returned before the clock is looked at, even with a zero timeout. If
// one read brings "a\nb", this call returns "a" and "b" waits in buffer_ for its newline.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    // Worked out anew each round, so partial lines and interrupted polls don't extend the
    // deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t got = ::read(out_, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(got));
  }
}

int ChildProcess::wait() {
  // A child can be reaped only once, so later calls get the stored status.
  if (exited_) return status_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  // Exit status 3 gives 3; death by SIGKILL, signal 9, gives -9.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return status_;
}

bool ChildProcess::waitUntilStopped() {
  if (exited_) return false;
  siginfo_t info{};
  for (;;) {
    // WNOWAIT leaves an exit to be reaped by wait(); a stop is taken.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // exited_ stays false after an exit seen here, so wait() can still collect the status.
    if (info.si_code != CLD_STOPPED) return false;
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED);
    return true;
  }
}

void ChildProcess::kill(int signal) {
  // Once the child is reaped, the system may give its pid to another process.
  if (!exited_) ::kill(pid_, signal);
}

namespace {

// Takes over the descriptor and closes it. The child wrote through a duplicate sharing this file
// offset, hence the rewind before reading.
std::string drain(int fd) {
  std::string out;
  char chunk[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

int tempFile() {
  char name[] = "/tmp/zephlo-out-XXXXXX";
  int fd = ::mkstemp(name);
  // The file has no name from here on and disappears with its last open descriptor.
  if (fd >= 0) ::unlink(name);
  return fd;
}

}  // namespace

// Files rather than pipes hold the output, so a child that prints a lot can't block while the
// parent only waits. When the program can't be started, the status stays -1.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         Stdout out) {
  int outFd = tempFile();
  int errFd = tempFile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int brokenPipe = redirectStdout(actions, out);
  if (out == Stdout::Read) posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = -1;
  CommandResult result;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (brokenPipe >= 0) ::close(brokenPipe);
  if (rc == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  result.out = drain(outFd);
  result.err = drain(errFd);
  return result;
}

}  // namespace zephlo::test
