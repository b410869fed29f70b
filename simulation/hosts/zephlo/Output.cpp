#include "hosts/zephlo/Output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/TextEncoding.h"
#include "platform/dispatch/RunLoop.h"

namespace zephlo::host {
namespace {

struct State {
  bool failed = false;
  int error = 0;  // the errno of the failed write
  std::function<void()> onFailure;
  // The folded line held back, and how many times it came; 0: none is held.
  std::string folded;
  std::size_t repeats = 0;
  bool flushBeforeWaiting = false;  // a flush is asked of the main loop before it next waits
};
State& state() {
  static State s;
  return s;
}

void fail() {
  if (state().failed) return;
  state().failed = true;
  if (state().onFailure) state().onFailure();
}

// All of `bytes`, through short writes, interrupts and a non-blocking descriptor.
bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    state().error = errno;
    return false;
  }
  return true;
}

void appendHex(std::string& out, const char* prefix, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

void appendPrintable(std::string& out, std::string_view text, bool escapeBackslash) {
  size_t i = 0;
  while (i < text.size()) {
    // Runs of plain ASCII go in whole.
    size_t plain = i;
    while (plain < text.size()) {
      const auto c = static_cast<unsigned char>(text[plain]);
      if (c < 0x20 || c >= 0x7f || (c == '\\' && escapeBackslash)) break;
      ++plain;
    }
    out.append(text, i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x80) {
      appendHex(out, "\\x", c);  // the other C0 controls and DEL
    } else if (const size_t n = platform::utf8SequenceLength(text.substr(i)); n == 0) {
      appendHex(out, "\\x", c);  // one byte of invalid UTF-8; the next byte is looked at anew
    } else if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      appendHex(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // a C1 control
      i += 2;
      continue;
    } else {
      out.append(text, i, n);
      i += n;
      continue;
    }
    ++i;
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendPrintable(out, text, true);
  return out;
}

std::string printableLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  appendPrintable(out, line, false);
  return out;
}

void setUpStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) {
      state().failed = true;
      state().error = EBADF;
    }
    // open() returns the lowest free descriptor, which is this one.
    [[maybe_unused]] const int taken =
        ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
}

void writeLine(std::string_view line) {
  flushFoldedLine();
  if (state().failed) return;
  std::string whole;
  whole.reserve(line.size() + 1);
  appendPrintable(whole, line, false);
  whole.push_back('\n');
  if (!writeAll(whole)) fail();
}

void writeLinef(const char* format, ...) {
  if (state().failed) return;
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line;
  if (size > 0) {
    line.resize(static_cast<size_t>(size));
    std::vsnprintf(line.data(), line.size() + 1, format, again);
  }
  va_end(again);
  writeLine(line);
}

void writeErrorLinef(const char* format, ...) {
  flushFoldedLine();
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void appendPrintable(std::string& out, std::string_view text) { appendPrintable(out, text, true); }

void writeLines(std::string_view lines) {
  flushFoldedLine();
  if (state().failed || lines.empty()) return;
  if (!writeAll(lines)) fail();
}

void writeFoldableLine(std::string_view line) {
  State& s = state();
  if (s.repeats > 0 && line == s.folded) {
    ++s.repeats;
    return;
  }
  flushFoldedLine();
  if (s.failed) return;
  s.folded.assign(line);
  s.repeats = 1;
  if (!s.flushBeforeWaiting) {
    s.flushBeforeWaiting = true;
    platform::RunLoop::main().beforeWaiting([] {
      state().flushBeforeWaiting = false;
      flushFoldedLine();
    });
  }
}

void flushFoldedLine() {
  State& s = state();
  if (s.repeats == 0) return;
  const std::size_t repeats = std::exchange(s.repeats, 0);
  if (s.failed) return;
  std::string whole;
  whole.reserve(s.folded.size() + 16);
  appendPrintable(whole, s.folded, false);
  if (repeats > 1) whole += "  (x" + std::to_string(repeats) + ")";
  whole.push_back('\n');
  if (!writeAll(whole)) fail();
}

bool outputFailed() { return state().failed; }

std::optional<std::string> outputFailureToTell() {
  if (!state().failed || state().error == EPIPE || state().error == EBADF) return std::nullopt;
  return std::strerror(state().error);
}

void whenOutputFails(std::function<void()> handler) {
  state().onFailure = std::move(handler);
  if (state().failed && state().onFailure) state().onFailure();
}

}  // namespace zephlo::host
