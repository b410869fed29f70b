// Every write protocol of the host under the fault injector (tests/support/fault_inject.c): the
// command is run once to number its system calls and allocations, then again and again on the
// same prepared root, each time with one call failing (EIO, ENOSPC, and EINTR where the call may
// be interrupted), the process killed just before one call, or one allocation failing. After each
// run: the files the command writes are byte for byte as before or as a clean run leaves them;
// exit 0 exactly when they are new; the --json effect lines tell the truth (a file said written is
// new, a signal said posted reached the observer bound in the root); nothing died but by the
// injected SIGKILL; and, when anything was left behind, the next clean run succeeds and sweeps it
// (no temporary, no lock file a clean run would not leave).
//
// Runs go in parallel, one root per worker, as many workers as cores. Allocation points are
// sampled at a fixed stride unless ZEPHLO_FAULT_FULL=1 (docs/RELIABILITY.md gives the rule).
// Every violation is printed and written to fault-violations-<protocol>.txt in the working
// directory, and fails the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "platform/notify/SocketNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/reliability/FaultRun.h"
#include "tests/reliability/Reliability.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace zephlo::test {
namespace {

namespace fs = std::filesystem;

struct Protocol {
  const char* name;
  std::vector<std::vector<std::string>> prepare;  // run on the installed root first
  std::vector<std::string> command;
  bool freshRoot = false;  // the installer: the command is a fresh root's first
  // Calls outside the protocol itself (the bundles' and the build's files read) sampled in the
  // default run: for the installer, whose every run copies the whole tree.
  bool sampleCalls = false;
};

const std::vector<Protocol>& protocols() {
  static const std::vector<Protocol> all = {
      {"pane-write", {{"cc", "tap"}}, {"settings", "set", "root", "sound", "false"}},
      {"toggle-tap", {{"settings", "set", "root", "sound", "false"}}, {"cc", "tap"}},
      {"toggle-switch", {{"switch", "off"}}, {"switch", "on"}},
      {"trust-list",
       {{"device", "bluetooth", "add", "Office Speaker"},
        {"settings", "set", "bluetooth", "Office Speaker", "true"},
        {"device", "bluetooth", "add", "Kitchen Speaker"}},
       {"settings", "set", "bluetooth", "Kitchen Speaker", "true"}},
      {"history-append", {{"service", "join", "Work"}}, {"service", "join", "Home"}},
      {"history-delete",
       {{"service", "join", "Home"}, {"service", "join", "Work"}, {"service", "join", "Cafe"}},
       {"history", "delete", "0"}},
      {"history-clear",
       {{"service", "join", "Home"}, {"service", "join", "Work"}},
       {"history", "clear", "--choose", "OK"}},
      {"reset",
       {{"settings", "set", "root", "sound", "false"},
        {"settings", "edit", "white", "whiteList1", "Office"}},
       {"settings", "tap", "root", "Reset Settings", "--choose", "OK"}},
      {"device-set", {{"device", "set", "Language", "fr"}}, {"device", "set", "Language", "de"}},
      {"installer", {}, {"prefs", "show"}, true, true},
      {"settings-edit",
       {{"settings", "edit", "white", "whiteList1", "Work"}},
       {"settings", "edit", "white", "whiteList1", "Home"}},
  };
  return all;
}

// ---- what a root holds ----

// A root as the checks see it: the device's state (var/ but var/run, where the signals' sockets
// are, and device.plist) by bytes and mode; every other file (the installed tree) by bytes too
// for the installer, else by inode, size and times, enough to tell it was touched.
struct Entry {
  char kind = 'f';  // 'f' file, 'd' directory, 'l' symlink, 's' other
  std::string bytes;
  unsigned mode = 0;
  bool operator==(const Entry&) const = default;
};
using State = std::map<std::string, Entry>;

bool inStateArea(const std::string& rel) {
  if (rel == "var/run" || rel.starts_with("var/run/")) return false;
  return rel == "var" || rel.starts_with("var/") || rel == "device.plist";
}

bool isSignalArea(const std::string& rel) {
  return rel == "var/run" || rel.starts_with("var/run/");
}

State snapshotOf(const fs::path& root, bool wholeBytes) {
  State out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    if (isSignalArea(rel)) {
      if (it->is_directory() && rel == "var/run") it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    Entry e;
    e.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.bytes = fs::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(st.st_mode)) {
      if (wholeBytes || inStateArea(rel)) {
        e.bytes = bytesOf(it->path());
      } else {
        std::ostringstream meta;
        meta << st.st_ino << ' ' << st.st_size << ' ' << st.st_mtim.tv_sec << '.'
             << st.st_mtim.tv_nsec << ' ' << st.st_ctim.tv_sec << '.' << st.st_ctim.tv_nsec;
        e.bytes = meta.str();
      }
    } else {
      e.kind = 's';
    }
    out[rel] = std::move(e);
  }
  return out;
}

bool isTemporary(const std::string& rel) { return rel.find(".tmp-") != std::string::npos; }
bool isLock(const std::string& rel) { return rel.ends_with(".lock"); }

// The state area of a snapshot (what a restore puts back).
State stateArea(const State& s) {
  State out;
  for (const auto& [rel, e] : s) {
    if (inStateArea(rel)) out[rel] = e;
  }
  return out;
}

// Puts the state area back as `want`: var/ but var/run and device.plist removed and made again.
void restoreStateArea(const fs::path& root, const State& want) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(root / "var", ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().filename() != "run") fs::remove_all(it->path(), ec);
  }
  fs::remove(root / "device.plist", ec);
  for (const auto& [rel, e] : want) {  // a map: a directory comes before what it holds
    const fs::path p = root / rel;
    if (e.kind == 'd') {
      fs::create_directories(p, ec);
      ::chmod(p.c_str(), e.mode);
    } else if (e.kind == 'f') {
      std::ofstream(p, std::ios::binary | std::ios::trunc) << e.bytes;
      ::chmod(p.c_str(), e.mode);
    } else if (e.kind == 'l') {
      fs::create_symlink(e.bytes, p, ec);
    }
  }
}

std::string sizeText(const std::optional<Entry>& e) {
  if (!e) return "missing";
  if (e->kind != 'f') return std::string("a ") + (e->kind == 'd' ? "directory" : "non-file");
  return std::to_string(e->bytes.size()) + " bytes";
}

std::optional<Entry> find(const State& s, const std::string& rel) {
  auto it = s.find(rel);
  if (it == s.end()) return std::nullopt;
  return it->second;
}

// ---- the observers: one datagram socket per signal, bound in the root as a registration ----

class Observers {
 public:
  Observers(const fs::path& root, const std::set<std::string>& names, int worker) {
    for (const auto& name : names) {
      const fs::path dir =
          root / "var/run/notify" / platform::SocketNotifyCenter::directoryNameFor(name);
      fs::create_directories(dir);
      const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      char leaf[64];
      std::snprintf(
          leaf, sizeof leaf, "%d-%016llx", static_cast<int>(::getpid()),
          0xfa17000000000000ull + static_cast<unsigned long long>(worker) * 256 + sockets_.size());
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/%s", dirFd, leaf);
      if (dirFd < 0 || fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot bind an observer for " + name);
      }
      ::close(dirFd);
      sockets_[name] = fd;
    }
  }
  Observers(const Observers&) = delete;
  Observers& operator=(const Observers&) = delete;
  ~Observers() {
    for (auto& [name, fd] : sockets_) ::close(fd);
  }

  // The signals told since the last call.
  std::set<std::string> drain() {
    std::set<std::string> told;
    for (auto& [name, fd] : sockets_) {
      char buf[512];
      while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0) told.insert(name);
    }
    return told;
  }

 private:
  std::map<std::string, int> sockets_;
};

// ---- the effect lines ----

struct Effects {
  std::vector<std::pair<std::string, bool>> written;  // device path, ok
  std::vector<std::pair<std::string, bool>> removed;
  std::set<std::string> posted;
  bool anyFailureSaid = false;
};

Effects effectsOf(const std::string& out) {
  Effects e;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || !j.contains("effect")) continue;
    const std::string kind = j.value("effect", "");
    const bool ok = j.value("ok", true);
    if (!ok) e.anyFailureSaid = true;
    if (kind == "file-written") e.written.emplace_back(j.value("path", ""), ok);
    if (kind == "file-removed") e.removed.emplace_back(j.value("path", ""), ok);
    if (kind == "signal-posted") {
      if (ok)
        e.posted.insert(j.value("name", ""));
      else
        e.anyFailureSaid = true;
    }
  }
  return e;
}

// ---- one worker: a root of its own, prepared, and put back after each run ----

struct Reference {
  Protocol protocol;
  State before;                   // the state area (or, for the installer, the whole root) before
  State after;                    // after one clean run
  State afterTwice;               // after two
  std::set<std::string> watched;  // the files the command writes
  std::set<std::string> varying;  // files whose bytes differ between two clean runs
  std::set<std::string> signals;  // posted by a clean run
  std::vector<LoggedCall> calls;
  long allocations = 0;
  std::string log;
};

std::vector<std::string> withRoot(const fs::path& root, const std::vector<std::string>& args,
                                  bool json = true) {
  std::vector<std::string> out{"--root", root.string()};
  if (json) out.push_back("--json");
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

class Worker {
 public:
  Worker(const fs::path& base, int index, const Protocol& p, const std::set<std::string>& signals)
      : index_(index), protocol_(p), signals_(signals), dir_(base / ("w" + std::to_string(index))) {
    fs::create_directories(scratch());
    build();
  }

  fs::path root() const { return dir_ / "root"; }
  fs::path scratch() const { return dir_ / "scratch"; }

  // The root as the command meets it; false when it had to be made again (the installed tree
  // was touched), which the caller needs to know for nothing but the record.
  void reset() {
    if (protocol_.freshRoot) {
      std::error_code ec;
      fs::remove_all(root(), ec);
      fs::create_directories(root());
      observers_.reset();
      observers_ = std::make_unique<Observers>(root(), signals_, index_);
      return;
    }
    restoreStateArea(root(), stateArea(baseline_));
    if (snapshotOf(root(), false) != baseline_) {
      rebuilds_++;
      build();
    }
    observers_->drain();
  }

  State state() const { return snapshotOf(root(), protocol_.freshRoot); }
  std::set<std::string> told() { return observers_->drain(); }
  HostRun run(const Fault& fault, bool logAll = false) {
    HostOptions o;
    o.fault = fault;
    o.logAll = logAll;
    o.scratch = scratch();
    return runHost(withRoot(root(), protocol_.command), o);
  }
  int rebuilds() const { return rebuilds_; }

 private:
  void build() {
    std::error_code ec;
    observers_.reset();
    fs::remove_all(root(), ec);
    fs::create_directories(root());
    HostOptions o;
    o.scratch = scratch();
    if (!protocol_.freshRoot) {
      auto install = runHost(withRoot(root(), {"prefs", "show"}, false), o);
      if (install.status != 0) throw std::runtime_error("cannot install: " + install.err);
      for (const auto& c : protocol_.prepare) {
        auto r = runHost(withRoot(root(), c, false), o);
        if (r.status != 0) throw std::runtime_error("cannot prepare: " + r.err);
      }
    }
    observers_ = std::make_unique<Observers>(root(), signals_, index_);
    baseline_ = snapshotOf(root(), protocol_.freshRoot);
  }

  int index_;
  Protocol protocol_;
  std::set<std::string> signals_;
  fs::path dir_;
  State baseline_;
  std::unique_ptr<Observers> observers_;
  int rebuilds_ = 0;
};

// ---- the checks ----

struct Violation {
  std::string protocol;
  Fault fault;
  std::string call;  // the call's log line, or "" for an allocation
  std::string kind;  // short, for grouping
  std::string detail;
  std::string said;  // the run's standard error and its last lines of output, for the file
};

std::string faultClass(const Fault& f) {
  switch (f.kind) {
    case Fault::FailCall:
      return f.error == EIO      ? "EIO"
             : f.error == ENOSPC ? "ENOSPC"
             : f.error == EINTR  ? "EINTR"
                                 : "errno";
    case Fault::KillBefore:
      return "kill";
    case Fault::FailAllocation:
      return "allocation";
    default:
      return "none";
  }
}

std::string signalName(int s) {
  const char* n = ::sigabbrev_np(s);
  return n ? std::string("SIG") + n : "signal " + std::to_string(s);
}

std::string deviceRel(const std::string& devicePath) {
  return devicePath.starts_with("/") ? devicePath.substr(1) : devicePath;
}

// The scratch root out of a log line as "<root>", so reports read as device paths; one line.
std::string shortened(std::string line, const std::string& root) {
  for (size_t at; !root.empty() && (at = line.find(root)) != std::string::npos;) {
    line.replace(at, root.size(), "<root>");
  }
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

struct Outcome {
  std::vector<std::pair<std::string, std::string>> problems;  // kind, detail
  bool crashed = false;
  bool hung = false;
  bool followedUp = false;
  void add(std::string kind, std::string detail) {
    problems.emplace_back(std::move(kind), std::move(detail));
  }
};

// Whether a file that differs between clean runs is whole: it must read as a property list.
bool readsWhole(const Entry& e) {
  auto v = platform::parsePropertyList(e.bytes);
  return v.has_value();
}

void checkRun(const Reference& ref, const Fault& fault, const HostRun& run, const State& s,
              const std::set<std::string>& told, Outcome& o) {
  if (run.hung) {
    o.hung = true;
    o.add("hung", "no end within the bound; killed");
    return;
  }
  const bool injectedKill = fault.kind == Fault::KillBefore && run.status == -SIGKILL;
  if (run.status < 0 && !injectedKill) {
    o.crashed = true;
    o.add("died of " + signalName(-run.status), "stderr: " + shortened(run.err.substr(0, 300), ""));
  }
  bool allNew = true;
  bool allOld = true;
  for (const auto& rel : ref.watched) {
    const auto now = find(s, rel);
    const auto old = find(ref.before, rel);
    const auto fresh = find(ref.after, rel);
    const bool isOld = now == old;
    bool isNew = now == fresh;
    if (ref.varying.count(rel) && now && fresh) isNew = now->kind == 'f' && readsWhole(*now);
    allNew = allNew && isNew;
    allOld = allOld && isOld;
    if (!isOld && !isNew) {
      o.add("neither old nor new", rel + " is " + sizeText(now) + " (old " + sizeText(old) +
                                       ", new " + sizeText(fresh) + ")");
    }
  }
  if (run.status == 0 && !allNew) o.add("exit 0 but not written", "the file(s) as before");
  if (run.status > 0 && allNew && !allOld) {
    const Effects e = effectsOf(run.out);
    if (!e.anyFailureSaid && run.err.empty()) {
      o.add("exit " + std::to_string(run.status) + " with the new contents, nothing said", "");
    }
  }
  if (run.status < 0) return;  // killed: its lines are cut short
  const Effects e = effectsOf(run.out);
  for (const auto& [path, ok] : e.written) {
    const auto rel = deviceRel(path);
    if (ok && ref.watched.count(rel) && find(s, rel) != find(ref.after, rel) &&
        !ref.varying.count(rel)) {
      o.add("said written, not new", rel + " is " + sizeText(find(s, rel)));
    }
  }
  for (const auto& [path, ok] : e.removed) {
    const auto rel = deviceRel(path);
    if (ok && find(s, rel)) o.add("said removed, still there", rel);
  }
  for (const auto& name : e.posted) {
    if (!told.count(name)) o.add("said posted, no observer told", name);
  }
  if (run.status == 0) {
    for (const auto& name : ref.signals) {
      if (!told.count(name)) o.add("exit 0, no observer told", name);
    }
  }
}

// After a run that left anything but the old or the new state: the next clean run must succeed,
// write what a clean run writes, and leave nothing a clean run would not.
void checkNextRun(const Reference& ref, Worker& w, const State& left, Outcome& o) {
  o.followedUp = true;
  bool leftOld = true;
  bool leftNew = true;
  for (const auto& rel : ref.watched) {
    leftOld = leftOld && find(left, rel) == find(ref.before, rel);
    leftNew = leftNew && find(left, rel) == find(ref.after, rel);
  }
  w.told();
  const HostRun next = w.run({});
  const State s = w.state();
  if (next.status != 0) {
    o.add("next run failed",
          "exit " + std::to_string(next.status) + ": " + shortened(next.err.substr(0, 300), ""));
    return;
  }
  for (const auto& rel : ref.watched) {
    if (ref.varying.count(rel)) continue;
    const auto now = find(s, rel);
    const bool asOnce = now == find(ref.after, rel);
    const bool asTwice = now == find(ref.afterTwice, rel);
    if (leftOld ? !asOnce : leftNew ? !asTwice : !(asOnce || asTwice)) {
      o.add("next run wrote something else", rel + " is " + sizeText(now));
    }
  }
  for (const auto& [rel, e] : s) {
    if (isTemporary(rel))
      o.add("next run left a temporary", rel);
    else if (!ref.after.count(rel) && !ref.afterTwice.count(rel))
      o.add(isLock(rel) ? "next run left a stale lock file" : "next run left a file", rel);
  }
}

unsigned cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

bool fullSweep() {
  const char* v = std::getenv("ZEPHLO_FAULT_FULL");
  return (v && *v && std::string(v) != "0") || fullRun();
}

// The allocation points run by default: every one up to 64, then every stride-th, the stride
// making about 400 points in all; the last point always. ZEPHLO_FAULT_FULL=1: every one.
std::vector<long> allocationPoints(long total) {
  std::vector<long> points;
  if (fullSweep() || total <= 400) {
    for (long i = 1; i <= total; ++i) points.push_back(i);
    return points;
  }
  const long stride = (total - 64 + 335) / 336;
  for (long i = 1; i <= 64; ++i) points.push_back(i);
  for (long i = 64 + stride; i <= total; i += stride) points.push_back(i);
  if (points.back() != total) points.push_back(total);
  return points;
}

long allocationStride(long total) {
  if (fullSweep() || total <= 400) return 1;
  return (total - 64 + 335) / 336;
}

fs::path scratchBase() {
  const char* dir = std::getenv("ZEPHLO_FAULT_DIR");
  return dir && *dir ? fs::path(dir) : fs::temp_directory_path();
}

// Whether a call belongs to the write protocol itself: it touches the device's state or the
// signals, writes the output, or is of a kind only a write makes. The rest (the bundles' files
// read, their directories listed) is sampled by default.
bool inProtocol(const LoggedCall& c) {
  static const std::set<std::string> writes = {
      "write",   "pwrite",    "pwrite64",  "writev",       "fsync",         "fdatasync",
      "rename",  "renameat",  "renameat2", "unlink",       "unlinkat",      "rmdir",
      "mkdir",   "mkdirat",   "fchmod",    "fchmodat",     "fchown",        "fchownat",
      "flock",   "fcntl",     "fcntl64",   "ftruncate",    "futimens",      "utimensat",
      "socket",  "bind",      "connect",   "sendto",       "send",          "sendmsg",
      "symlink", "symlinkat", "linkat",    "inotify_init", "inotify_init1", "inotify_add_watch"};
  return writes.count(c.name) || c.line.find("/var/") != std::string::npos ||
         c.line.find("var/") != std::string::npos ||
         c.line.find("device.plist") != std::string::npos ||
         c.line.find("zephlo-installed") != std::string::npos;
}

// The calls given faults: every one; by default, for a protocol that samples, every call of the
// protocol itself and, of the rest, the first of each kind and every stride-th, the stride making
// about 100 of them. ZEPHLO_FAULT_FULL=1: every call.
std::vector<const LoggedCall*> callPoints(const std::vector<LoggedCall>& calls, bool sample,
                                          long& stride) {
  std::vector<const LoggedCall*> points;
  std::vector<const LoggedCall*> rest;
  for (const auto& c : calls) {
    (!sample || fullSweep() || inProtocol(c) ? points : rest).push_back(&c);
  }
  stride = std::max<long>(1, (static_cast<long>(rest.size()) + 99) / 100);
  std::set<std::string> kinds;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (kinds.insert(rest[i]->name).second || i % static_cast<size_t>(stride) == 0) {
      points.push_back(rest[i]);
    }
  }
  std::sort(points.begin(), points.end(),
            [](const LoggedCall* a, const LoggedCall* b) { return a->number < b->number; });
  return points;
}

void PrintTo(const Protocol& p, std::ostream* os) { *os << p.name; }

class FaultSuiteTest : public ::testing::TestWithParam<Protocol> {};

TEST_P(FaultSuiteTest, EveryCallAndAllocationFailingLeavesTheOldOrTheNewFileAndSaysWhich) {
  if (!haveInjector()) GTEST_SKIP() << "no fault injector in a sanitizer build";
  const Protocol& p = GetParam();
  TempDir base("zephlo-faults", scratchBase());

  // A clean run learns which signals the command posts, and a second root which files vary.
  std::set<std::string> signals;
  Reference ref{p, {}, {}, {}, {}, {}, {}, {}, 0, {}};
  {
    Worker first(base.path(), 900, p, {});
    ref.before = first.state();
    const HostRun clean = first.run({});
    ASSERT_EQ(clean.status, 0) << clean.err;
    ref.after = first.state();
    const Effects e = effectsOf(clean.out);
    signals = e.posted;
    Worker second(base.path(), 901, p, {});
    ASSERT_EQ(second.run({}).status, 0);
    const State other = second.state();
    for (const auto& [rel, entry] : ref.after) {
      const auto there = find(other, rel);
      if (there && there->kind == 'f' && entry.kind == 'f' && there->bytes != entry.bytes &&
          !isLock(rel)) {
        ref.varying.insert(rel);
      }
    }
  }
  ref.signals = signals;

  // Twice the cores: a run spends part of its time in the kernel's waits (fsync, a post's
  // wait for its own signal); ZEPHLO_FAULT_JOBS sets the number.
  const char* jobs = std::getenv("ZEPHLO_FAULT_JOBS");
  const unsigned workerCount =
      jobs && *jobs ? static_cast<unsigned>(std::max(1, std::atoi(jobs))) : cores() * 2;
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned i = 0; i < workerCount; ++i) {
    workers.push_back(std::make_unique<Worker>(base.path(), static_cast<int>(i), p, signals));
  }
  Worker& w0 = *workers[0];
  const std::string countedRoot = w0.root().string();
  ref.before = w0.state();
  {
    const HostRun counted = w0.run({}, true);
    ASSERT_EQ(counted.status, 0) << counted.err;
    ASSERT_EQ(w0.told(), signals) << "the observers bound in the root are told";
    ref.after = w0.state();
    ref.calls = parseCallLog(counted.log);
    ref.allocations = counted.allocations;
    std::istringstream lines(counted.log);
    for (std::string line; std::getline(lines, line);) {
      ref.log += shortened(line, w0.root().string()) + "\n";
    }
    ASSERT_EQ(static_cast<long>(ref.calls.size()), counted.calls);
    ASSERT_EQ(w0.run({}).status, 0);
    ref.afterTwice = w0.state();
    w0.reset();
  }
  for (const auto& [rel, e] : ref.after) {
    const auto old = find(ref.before, rel);
    if ((!old || *old != e) && e.kind == 'f' && !isLock(rel) && !isTemporary(rel))
      ref.watched.insert(rel);
  }
  for (const auto& [rel, e] : ref.before) {
    if (e.kind == 'f' && !ref.after.count(rel) && !isLock(rel)) ref.watched.insert(rel);
  }
  ASSERT_FALSE(ref.watched.empty()) << "a clean run changes nothing";

  std::vector<Fault> faults;
  long callStride = 1;
  const auto points = callPoints(ref.calls, p.sampleCalls, callStride);
  for (const LoggedCall* c : points) {
    faults.push_back({Fault::FailCall, c->number, EIO});
    faults.push_back({Fault::FailCall, c->number, ENOSPC});
    if (c->interruptible) faults.push_back({Fault::FailCall, c->number, EINTR});
    faults.push_back({Fault::KillBefore, c->number, 0});
  }
  for (long a : allocationPoints(ref.allocations)) faults.push_back({Fault::FailAllocation, a, 0});

  std::mutex mutex;
  std::vector<Violation> violations;
  std::atomic<size_t> nextJob{0};
  std::atomic<long> crashes{0}, hangs{0}, followUps{0}, badRuns{0};
  std::vector<std::string> errors;
  auto work = [&](Worker& w) {
    try {
      for (size_t j; (j = nextJob.fetch_add(1)) < faults.size();) {
        const Fault& f = faults[j];
        w.reset();
        const HostRun run = w.run(f);
        const State s = w.state();
        const std::set<std::string> told = w.told();
        Outcome o;
        checkRun(ref, f, run, s, told, o);
        const auto mine = [&](const State& x) { return p.freshRoot ? x : stateArea(x); };
        if (mine(s) != mine(ref.before) && mine(s) != mine(ref.after)) {
          // Something is left beyond the old and the new state: the next run must sweep it.
          checkNextRun(ref, w, s, o);
        }
        if (o.crashed) crashes++;
        if (o.hung) hangs++;
        if (o.followedUp) followUps++;
        if (o.problems.empty()) continue;
        badRuns++;
        std::string call;
        if (f.kind != Fault::FailAllocation && f.at >= 1 &&
            f.at <= static_cast<long>(ref.calls.size())) {
          call = shortened(ref.calls[static_cast<size_t>(f.at - 1)].line, countedRoot);
        }
        std::string said = "stderr: " + run.err;
        const std::string tail =
            run.out.size() > 600 ? "..." + run.out.substr(run.out.size() - 600) : run.out;
        said += (said.back() == '\n' ? "" : "\n") + std::string("stdout: ") + tail;
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [kind, detail] : o.problems)
          violations.push_back({p.name, f, call, kind, detail, said});
      }
    } catch (const std::exception& e) {
      std::lock_guard<std::mutex> lock(mutex);
      errors.push_back(e.what());
      nextJob = faults.size();
    }
  };
  std::vector<std::thread> threads;
  for (auto& w : workers) threads.emplace_back(work, std::ref(*w));
  for (auto& t : threads) t.join();
  ASSERT_TRUE(errors.empty()) << errors.front();

  long callFaults = 0, kills = 0, allocationFaults = 0;
  for (const auto& f : faults) {
    callFaults += f.kind == Fault::FailCall;
    kills += f.kind == Fault::KillBefore;
    allocationFaults += f.kind == Fault::FailAllocation;
  }
  int rebuilds = 0;
  for (auto& w : workers) rebuilds += w->rebuilds();
  report(std::string(p.name) + ": " + std::to_string(ref.calls.size()) + " calls (" +
         std::to_string(points.size()) + " given faults, stride " + std::to_string(callStride) +
         " outside the protocol), " + std::to_string(ref.allocations) + " allocations (stride " +
         std::to_string(allocationStride(ref.allocations)) + "); " + std::to_string(callFaults) +
         " call faults, " + std::to_string(kills) + " kills, " + std::to_string(allocationFaults) +
         " allocation faults; " + std::to_string(crashes.load()) + " crashes, " +
         std::to_string(hangs.load()) + " hangs; " + std::to_string(followUps.load()) +
         " next runs checked; " + std::to_string(badRuns.load()) + " runs with violations (" +
         std::to_string(violations.size()) + " violations); " + std::to_string(workerCount) +
         " workers, " + std::to_string(rebuilds) + " roots rebuilt");

  if (violations.empty()) return;
  std::sort(violations.begin(), violations.end(), [](const Violation& a, const Violation& b) {
    return std::tie(a.kind, a.fault.kind, a.fault.at, a.fault.error) <
           std::tie(b.kind, b.fault.kind, b.fault.at, b.fault.error);
  });
  const std::string file = std::string("fault-violations-") + p.name + ".txt";
  std::ofstream all(file);
  all << "# " << p.name << ": zephlo";
  for (const auto& a : p.command) all << " '" << a << "'";
  all << "\n# the clean run's calls:\n" << ref.log << "# violations:\n";
  std::map<std::string, std::vector<const Violation*>> groups;
  for (const auto& v : violations) {
    std::ostringstream line;
    line << v.protocol << " | " << v.fault.describe() << " | " << (v.call.empty() ? "-" : v.call)
         << " | " << v.kind << (v.detail.empty() ? "" : ": " + v.detail);
    all << line.str() << '\n';
    std::istringstream said(v.said);
    for (std::string l; std::getline(said, l);) all << "    " << l << '\n';
    std::string callName = v.call;
    if (auto sp = callName.find(' '); sp != std::string::npos) callName = callName.substr(sp + 1);
    callName = callName.substr(0, callName.find(' '));
    groups[v.kind + " [" + faultClass(v.fault) + (callName.empty() ? "" : " at " + callName) + "]"]
        .push_back(&v);
  }
  std::ostringstream summary;
  summary << violations.size() << " violations in " << p.name << " (every one in "
          << fs::absolute(file).string() << "):\n";
  for (const auto& [group, list] : groups) {
    summary << "  " << list.size() << " x " << group << ", e.g. " << list.front()->fault.describe();
    if (!list.front()->call.empty()) summary << " (" << list.front()->call << ")";
    if (!list.front()->detail.empty()) summary << ": " << list.front()->detail;
    summary << '\n';
  }
  ADD_FAILURE() << summary.str();
}

INSTANTIATE_TEST_SUITE_P(Protocols, FaultSuiteTest, ::testing::ValuesIn(protocols()),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

}  // namespace
}  // namespace zephlo::test
