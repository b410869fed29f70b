// A real child process for cross-process tests: the test helper program (zephlo_test_child)
// started with arguments, its standard output read line by line by the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zephlo::test {

// What a finished command printed, and how it ended.
struct CommandResult {
  int status = -1;  // exit status, or -signal
  std::string out;
  std::string err;
};

// Where a child's standard output goes.
enum class Stdout {
  Read,        // to the test
  BrokenPipe,  // a pipe whose reader has gone before the child starts
  Closed,      // nowhere: descriptor 1 is not open
  Full,        // /dev/full, where every write fails with ENOSPC
};

// Runs a program to its end with standard input closed.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args,
                         Stdout out = Stdout::Read);

class ChildProcess {
 public:
  // Starts the helper program with these arguments (a mode first, see child_main.cpp).
  explicit ChildProcess(const std::vector<std::string>& args);
  // Starts any program; with mergeStderr its standard error is read as output too (only it, when
  // its standard output is not Read).
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               bool mergeStderr = false, Stdout out = Stdout::Read);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs.
  ~ChildProcess();

  // The next line the child printed, without its newline; nullopt at end of output or when
  // nothing came within the timeout.
  // The default bound only keeps a lost line from hanging the suite, on however busy a machine.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Waits for the child to exit and returns its exit status (-signal when killed).
  int wait();
  // Waits until the child has stopped (SIGSTOP, its own or another's). False when it exited.
  bool waitUntilStopped();
  void kill(int signal);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace zephlo::test
