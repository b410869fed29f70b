// zephlo_test_child: the other process of the cross-process tests. Each mode does one thing on
// a device root and reports on standard output, one line at a time.
//
//   observe ROOT NAME...      print "ready", then each name as it arrives
//   post ROOT NAME [COUNT]    post NAME COUNT times, print "posted"
//   write-plist ROOT PATH FILE
//                             write the property list of FILE to PATH through the locked write,
//                             print "written"
//   increment ROOT KEY N      add 1 to the integer KEY, N read-modify-writes, print "done"
//   read-loop ROOT PATH N     read PATH N times; print "bad K" for K reads that were not a
//                             dictionary while the file existed, then "done"
//
// The reliability tests' modes (PATH is a device path, FILE a host path):
//   write-keys ROOT PATH PREFIX N locked|unlocked GOFILE
//                             once GOFILE exists, N read-modify-writes of PATH, the i-th adding
//                             PREFIX<i> = i; "unlocked" reads and writes without the lock (the
//                             control that shows what the lock is for); print "done"
//   read-check ROOT PATH STOPFILE
//                             print "ready", then read PATH whole until STOPFILE exists; print
//                             "reads R parsed P bad B" (see readCheck)
//   write-loop ROOT PATH FILE_A FILE_B
//                             print "ready", then write the dictionaries of FILE_A and FILE_B to
//                             PATH in turn, through the locked write, until killed
//   read-once ROOT PATH [FILE]
//                             read PATH as a dictionary once; print "keys N us T rss-kb K" (the
//                             read's time and the peak memory it added); write the result to FILE
//   read-prefixes ROOT PATH FILE
//                             put every proper prefix of FILE's bytes at PATH and read it as a
//                             dictionary; print "empty E full F other O max-us T rss-kb K"
//   observe-read ROOT NAME PATH KEY
//                             print "ready", then on each NAME read PATH and print its integer
//                             KEY ("none" when it has none)
//   hold-lock ROOT PATH       take the writers' lock of PATH, print "locked", hold it until killed
//   write-pausing ROOT PATH KEY [unlocked]
//                             a locked read-modify-write of PATH that sets KEY to true; inside it,
//                             print "inside" and stop itself (SIGSTOP); once continued, finish the
//                             write and print "done". With "unlocked", the same without the lock
//   append-history ROOT PREFIX STOPFILE
//                             as the service does, append PREFIX<i> (i = 0, 1, ...) to the
//                             history log under the lock until STOPFILE exists; print
//                             "appended N max-ms M" (M: the longest append, lock wait included)
//   watch-files ROOT STOPFILE read the three shared files and <ROOT>/device.plist until STOPFILE
//                             exists; print "reads R bad B" (see watchFiles)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"
#include "platform/base/FileLock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/SocketNotifyCenter.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int observe(int argc, char** argv) {
  for (int i = 3; i < argc; ++i) {
    platform::darwinNotifyCenter().addObserver(
        argv[i], [](std::string_view name) { say(std::string(name)); });
  }
  say("ready");
  platform::RunLoop::main().run();  // until killed
  return 0;
}

int post(int argc, char** argv) {
  long count = argc > 4 ? std::atol(argv[4]) : 1;
  for (long i = 0; i < count; ++i) (void)platform::darwinNotifyCenter().post(argv[3]);
  say("posted");
  return 0;
}

int writePlist(int argc, char** argv) {
  if (argc < 5) return 2;
  auto value = platform::readPropertyListFile(argv[4]);
  if (!value || !platform::writePropertyList(argv[3], *value)) return 1;
  say("written");
  return 0;
}

int increment(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string key = argv[3];
  long n = std::atol(argv[4]);
  for (long i = 0; i < n; ++i) {
    platform::updateDictionary("/var/mobile/Library/Preferences/com.tavrin.zephlox.plist",
                               [&](platform::Dictionary& d) {
                                 const platform::Value* v = platform::find(d, key);
                                 std::int64_t count = v && v->isInteger() ? v->asInteger() : 0;
                                 d.insert_or_assign(key, platform::Value(count + 1));
                                 return true;
                               });
  }
  say("done");
  return 0;
}

int readLoop(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string path = argv[3];
  long n = std::atol(argv[4]);
  long bad = 0;
  say("ready");
  for (long i = 0; i < n; ++i) {
    bool existed = ::access(platform::devicePath(path).c_str(), F_OK) == 0;
    auto v = platform::readPropertyList(path);
    if (existed && (!v || !v->isDictionary())) ++bad;
  }
  say("bad " + std::to_string(bad));
  say("done");
  return 0;
}

bool exists(const std::string& hostPath) { return ::access(hostPath.c_str(), F_OK) == 0; }

int writeKeys(int argc, char** argv) {
  if (argc < 8) return 2;
  const std::string path = argv[3];
  const std::string prefix = argv[4];
  const long n = std::atol(argv[5]);
  const bool locked = std::string(argv[6]) == "locked";
  // Every writer starts at once, so that their cycles overlap from the first one.
  while (!exists(argv[7])) std::this_thread::sleep_for(std::chrono::microseconds(200));
  for (long i = 0; i < n; ++i) {
    const std::string key = prefix + std::to_string(i);
    if (locked) {
      platform::updateDictionary(path, [&](platform::Dictionary& d) {
        d.insert_or_assign(key, platform::Value(std::int64_t{i}));
        return true;
      });
    } else {
      platform::Dictionary d = platform::readDictionary(path);
      d.insert_or_assign(key, platform::Value(std::int64_t{i}));
      (void)platform::writePropertyList(path, platform::Value(std::move(d)));
    }
  }
  say("done");
  return 0;
}

// The file's values are the numbers their keys end with ("w3-17" holds 17).
bool valuesMatchKeys(const platform::Value& v) {
  if (!v.isDictionary()) return false;
  for (const auto& [key, value] : v.asDictionary()) {
    const auto dash = key.rfind('-');
    if (dash == std::string::npos || !value.isInteger()) return false;
    if (std::to_string(value.asInteger()) != key.substr(dash + 1)) return false;
  }
  return true;
}

// A read is bad when the file is missing, is not a whole XML property list (its first and last
// bytes), or is smaller than one this reader saw before (writers only add keys, so a smaller
// file is an older one or a torn one). Every 64th read is parsed as well, which costs a hundred
// times more than reading: it must give a dictionary whose values match their keys.
int readCheck(int argc, char** argv) {
  if (argc < 5) return 2;
  const auto file = platform::devicePath(argv[3]);
  const std::string stop = argv[4];
  constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  constexpr std::string_view kTail = "</plist>\n";
  long long reads = 0;
  long long parsed = 0;
  long long bad = 0;
  size_t lastSize = 0;
  say("ready");
  for (;;) {
    if (reads % 16 == 0 && exists(stop)) break;
    ++reads;
    auto bytes = platform::readWholeFile(file);
    if (!bytes || !bytes->starts_with(kHead) || !bytes->ends_with(kTail) ||
        bytes->size() < lastSize) {
      if (bad++ < 5)
        std::fprintf(stderr, "bad read %lld: %zu bytes\n", reads, bytes ? bytes->size() : 0);
      continue;
    }
    lastSize = bytes->size();
    if (reads % 64 == 0) {
      ++parsed;
      auto value = platform::parsePropertyList(*bytes);
      if (!value || !valuesMatchKeys(*value)) ++bad;
    }
  }
  say("reads " + std::to_string(reads) + " parsed " + std::to_string(parsed) + " bad " +
      std::to_string(bad));
  return 0;
}

int writeLoop(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string path = argv[3];
  platform::Dictionary contents[2];
  for (int i = 0; i < 2; ++i) {
    auto v = platform::readPropertyListFile(argv[4 + i]);
    if (!v || !v->isDictionary()) return 2;
    contents[i] = v->asDictionary();
  }
  say("ready");
  for (unsigned i = 0;; ++i) {
    platform::updateDictionary(path, [&](platform::Dictionary& d) {
      d = contents[i % 2];
      return true;
    });
  }
}

long peakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A reader that balloons is stopped (by a failed allocation) before it takes the machine with it.
// Sanitizers reserve far more address space than they use, so there the cap would stop anything.
void capMemory() {
#if !defined(__SANITIZE_ADDRESS__)
  constexpr rlim_t kCap = rlim_t{4} << 30;
  rlimit limit{kCap, kCap};
  ::setrlimit(RLIMIT_AS, &limit);
#endif
}

int readOnce(int argc, char** argv) {
  if (argc < 4) return 2;
  capMemory();
  platform::readDictionary("/nothing/here.plist");  // first-use costs stay out of the figures
  const long before = peakRssKb();
  const auto start = std::chrono::steady_clock::now();
  platform::Dictionary d = platform::readDictionary(argv[3]);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  const long extra = peakRssKb() - before;
  say("keys " + std::to_string(d.size()) + " us " + std::to_string(us) + " rss-kb " +
      std::to_string(extra));
  // What was read goes back to the test as XML written as near as the form can, whatever it
  // holds (a NUL, bytes that are no UTF-8): a write of a file would refuse those.
  if (argc > 4) {
    (void)platform::writeFileAtomically(argv[4],
                                        platform::serializeXml(platform::Value(std::move(d))));
  }
  return 0;
}

int readPrefixes(int argc, char** argv) {
  if (argc < 5) return 2;
  capMemory();
  const auto target = platform::devicePath(argv[3]);
  auto source = platform::readWholeFile(argv[4]);
  if (!source) return 2;
  platform::Dictionary whole;
  if (auto v = platform::parsePropertyList(*source); v && v->isDictionary())
    whole = v->asDictionary();
  platform::readDictionary("/nothing/here.plist");
  const long before = peakRssKb();
  long empty = 0, complete = 0, other = 0;
  long long maxUs = 0;
  for (size_t n = 0; n < source->size(); ++n) {
    {
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out.write(source->data(), static_cast<std::streamsize>(n));
    }
    const auto start = std::chrono::steady_clock::now();
    platform::Dictionary d = platform::readDictionary(argv[3]);
    maxUs = std::max<long long>(maxUs, std::chrono::duration_cast<std::chrono::microseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
    if (d.empty()) {
      ++empty;
    } else if (d == whole) {
      ++complete;
    } else {
      ++other;
      if (other <= 5) std::fprintf(stderr, "prefix of %zu bytes read as %zu keys\n", n, d.size());
    }
  }
  say("empty " + std::to_string(empty) + " full " + std::to_string(complete) + " other " +
      std::to_string(other) + " max-us " + std::to_string(maxUs) + " rss-kb " +
      std::to_string(peakRssKb() - before));
  return 0;
}

int observeRead(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string path = argv[4];
  const std::string key = argv[5];
  platform::darwinNotifyCenter().addObserver(argv[3], [&](std::string_view) {
    const auto d = platform::readDictionary(path);
    const platform::Value* v = platform::find(d, key);
    say(v && v->isInteger() ? std::to_string(v->asInteger()) : std::string("none"));
  });
  say("ready");
  platform::RunLoop::main().run();  // until killed
  return 0;
}

int holdLock(int argc, char** argv) {
  if (argc < 4) return 2;
  auto lock = platform::FileLock::take(platform::devicePath(argv[3]));
  if (!lock) {
    std::fprintf(stderr, "%s\n", lock.error().message().c_str());
    return 1;
  }
  say("locked");
  for (;;) ::pause();  // until killed
}

int writePausing(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string key = argv[4];
  if (argc > 5 && std::string(argv[5]) == "unlocked") {
    platform::Dictionary d = platform::readDictionary(argv[3]);
    say("inside");
    ::raise(SIGSTOP);
    d.insert_or_assign(key, platform::Value(true));
    const bool written =
        platform::writePropertyList(argv[3], platform::Value(std::move(d))).hasValue();
    say(written ? "done" : "failed");
    return written ? 0 : 1;
  }
  const auto outcome = platform::updateDictionary(argv[3], [&](platform::Dictionary& d) {
    say("inside");
    ::raise(SIGSTOP);
    d.insert_or_assign(key, platform::Value(true));
    return true;
  });
  say(outcome ? "done" : "failed " + outcome.error.message());
  return outcome ? 0 : 1;
}

constexpr const char* kHistoryLog = "/var/mobile/Library/Preferences/com.tavrin.zephlologx.plist";

int appendHistory(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string prefix = argv[3];
  long n = 0;
  long long maxMs = 0;
  while (!exists(argv[4])) {
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = platform::updateDictionary(kHistoryLog, [&](platform::Dictionary& d) {
      platform::Value& lines = d["History"];
      if (!lines.isArray()) lines = platform::Array{};
      lines.asArray().push_back(platform::Value(prefix + std::to_string(n)));
      return true;
    });
    if (!outcome) {
      std::fprintf(stderr, "append failed: %s\n", outcome.error.message().c_str());
      return 1;
    }
    maxMs = std::max<long long>(maxMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - start)
                                           .count());
    ++n;
  }
  say("appended " + std::to_string(n) + " max-ms " + std::to_string(maxMs));
  return 0;
}

// The number of entries a file's reader goes by: the domain's and the trust list's keys, the
// device's paired devices. Writers in a run of watch-files only add them, so a smaller count is
// an older file.
long long countOf(const platform::Dictionary& d, bool device) {
  if (!device) return static_cast<long long>(d.size());
  const platform::Value* paired = platform::find(d, "PairedBluetoothDevices");
  return paired && paired->isArray() ? static_cast<long long>(paired->asArray().size()) : 0;
}

// A read is bad when a file that existed is gone, is not a dictionary property list, or counts
// fewer entries than this reader saw before (the history log's lines are not counted: the run
// deletes them too).
int watchFiles(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::filesystem::path root = argv[2];
  struct Watched {
    std::filesystem::path path;
    bool counted;
    bool device;
    bool existed = false;
    long long last = 0;
  };
  Watched files[] = {
      {platform::devicePath("/var/mobile/Library/Preferences/com.tavrin.zephlox.plist"), true,
       false},
      {platform::devicePath("/var/mobile/Library/Preferences/com.tavrin.zephloxbt.plist"), true,
       false},
      {platform::devicePath(kHistoryLog), false, false},
      {root / "device.plist", true, true},
  };
  long long reads = 0;
  long long bad = 0;
  say("ready");
  while (!exists(argv[3])) {
    for (auto& f : files) {
      ++reads;
      const auto read = platform::loadPropertyListFile(f.path);
      if (read.status == platform::ReadStatus::Missing && !f.existed) continue;
      const bool dict = read.value && read.value->isDictionary();
      const long long count = dict ? countOf(read.value->asDictionary(), f.device) : -1;
      if (!dict || (f.counted && count < f.last)) {
        if (bad++ < 5) {
          std::fprintf(stderr, "bad read of %s: %s, %lld entries after %lld\n",
                       f.path.filename().c_str(), dict ? "dictionary" : "no dictionary", count,
                       f.last);
        }
        continue;
      }
      f.existed = true;
      f.last = count;
    }
  }
  say("reads " + std::to_string(reads) + " bad " + std::to_string(bad));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  platform::setDeviceRoot(argv[2]);
  platform::setDarwinNotifyCenter(std::make_unique<platform::SocketNotifyCenter>(argv[2]));
  if (mode == "observe") return observe(argc, argv);
  if (mode == "post") return post(argc, argv);
  if (mode == "increment") return increment(argc, argv);
  if (mode == "write-plist") return writePlist(argc, argv);
  if (mode == "read-loop") return readLoop(argc, argv);
  if (mode == "write-keys") return writeKeys(argc, argv);
  if (mode == "read-check") return readCheck(argc, argv);
  if (mode == "write-loop") return writeLoop(argc, argv);
  if (mode == "read-once") return readOnce(argc, argv);
  if (mode == "read-prefixes") return readPrefixes(argc, argv);
  if (mode == "observe-read") return observeRead(argc, argv);
  if (mode == "hold-lock") return holdLock(argc, argv);
  if (mode == "write-pausing") return writePausing(argc, argv);
  if (mode == "append-history") return appendHistory(argc, argv);
  if (mode == "watch-files") return watchFiles(argc, argv);
  return 2;
}
